# The data-folder writer on bad content descriptions: each case replaces one
# file of a copy of the game's content (or of the test fixtures' additions)
# and expects the writer to fail with status 1, name the file and the entry
# with the reason, and write nothing at all.
#   cmake -DWRITER=... -DCONTENT=... -DFIXTURE_CONTENT=... -DMANAGED_DIR=... -DWORK_DIR=...
#         -P GameContentErrorsTest.cmake

set(cases
  engine_class unknown_script engine_class_as_script unknown_field not_stored_field private_field unknown_asset
  unknown_reference reference_type wrong_value_type malformed_json unknown_tag unknown_layer missing_scene
  unknown_shape texture_too_large mesh_too_fine unknown_object_key twice_listed_level unknown_engine_field
  engine_field_type engine_field_not_finite field_of_another_class controller_not_controller
  unknown_parameter_type twice_named_parameter too_many_parameters prefab_unknown_reference prefab_scene_reference
  prefab_named_twice scene_view_id_zero list_not_list element_unknown_reference record_unknown_field record_not_object
  too_many_elements rect_too_short enum_by_name network_prefab_unknown network_prefab_twice network_prefab_unlisted
  plain_element_type plain_not_list skybox_not_material render_settings_unknown_key render_settings_twice
  shader_missing ramp_one_colour parameters_not_list
  transition_unknown_state transition_without_condition transition_on_int event_outside_clip clip_too_long
  too_many_events after_clip_not_boolean
  unless_not_bool default_of_trigger
  terrain_one_layer terrain_unknown_texture terrain_spot_outside terrain_too_fine sound_unknown_kind sound_too_long
  mixer_parent_unknown mixer_volume_too_loud source_output_not_a_group source_output_unknown_group
  mesh_without_renderer renderer_without_materials renderer_material_not_material invisible_not_boolean
  material_unknown_texture material_unknown_shader tiling_without_texture unknown_texture_pattern
  body_joint_too_far curve_keys_not_rising curve_both_kinds equals_on_bool
  ui_unknown_field ui_unknown_font canvas_render_mode canvas_unknown_field group_alpha rect_unknown_key rect_pair
  rect_both_anchors ui_without_rect listener_malformed listener_unknown_target listener_wrong_class
  listener_two_arguments listener_object_without_class unknown_placed_prefab sprite_unknown_shape sprite_too_large
  sprite_without_shapes assets_list_entry
  builtin_font_missing builtin_font_twice unknown_skin_field)

# Renderers, materials, the world's surfaces, body parts and clips' curves.
set(body_joint_too_far_file fixtures/extra.json)
set(body_joint_too_far_text [=[{"bodyParts": [{"name": "Tail", "shape": "box", "joint": [0, 11, 0]}]}]=])
set(body_joint_too_far_file2 fixtures/game.json)
set(body_joint_too_far_text2 [=[{"assets": "extra.json"}]=])
set(body_joint_too_far_expect "bodyParts[0] 'Tail': the field 'joint' must lie within 10 of the part's centre")

set(curve_keys_not_rising_file fixtures/extra.json)
set(curve_keys_not_rising_text [=[{"animatorControllers": [{"name": "Swing", "parameters": [], "states": [{"name": "Go", "clip": {"length": 1, "curves": [{"path": "Arm", "rotation": [[0.5, 0, 0, 0], [0.5, 10, 0, 0]]}]}}]}]}]=])
set(curve_keys_not_rising_file2 fixtures/game.json)
set(curve_keys_not_rising_text2 [=[{"assets": "extra.json"}]=])
set(curve_keys_not_rising_expect "states[0] 'Go' clip curves[0]: the keys' times must rise within the clip")

set(curve_both_kinds_file fixtures/extra.json)
set(curve_both_kinds_text [=[{"animatorControllers": [{"name": "Swing", "parameters": [], "states": [{"name": "Go", "clip": {"curves": [{"path": "Arm", "position": [[0, 0, 0, 0]], "rotation": [[0, 0, 0, 0]]}]}}]}]}]=])
set(curve_both_kinds_file2 fixtures/game.json)
set(curve_both_kinds_text2 [=[{"assets": "extra.json"}]=])
set(curve_both_kinds_expect "curves[0]: a curve moves either the 'position' or the 'rotation' of its path")

set(equals_on_bool_file fixtures/extra.json)
set(equals_on_bool_text [=[{"animatorControllers": [{"name": "Gate", "parameters": [{"name": "Open", "type": "bool"}], "states": [{"name": "Shut", "transitions": [{"to": "Shut", "equals": ["Open", 1]}]}]}]}]=])
set(equals_on_bool_file2 fixtures/game.json)
set(equals_on_bool_text2 [=[{"assets": "extra.json"}]=])
set(equals_on_bool_expect "transitions[0]: the parameter 'Open' is not an int")

set(mesh_without_renderer_file game/Scenes/meadow.json)
set(mesh_without_renderer_text [=[{"objects": [{"name": "Ghost", "children": [{"name": "Rock", "components": [{"class": "MeshFilter", "mesh": "Stone"}, {"class": "BoxCollider"}]}]}]}]=])
set(mesh_without_renderer_expect "Scenes/meadow.json: object 'Ghost/Rock': a mesh without a renderer: add a MeshRenderer with its materials, or mark the MeshFilter \"invisible\"")

set(renderer_without_materials_file game/Scenes/meadow.json)
set(renderer_without_materials_text [=[{"objects": [{"name": "Rock", "components": [{"class": "MeshFilter", "mesh": "Stone"}, {"class": "MeshRenderer", "materials": []}]}]}]=])
set(renderer_without_materials_expect "object 'Rock' component 1 'MeshRenderer': the field 'materials' must list the renderer's materials")

set(renderer_material_not_material_file game/Scenes/meadow.json)
set(renderer_material_not_material_text [=[{"objects": [{"name": "Rock", "components": [{"class": "MeshFilter", "mesh": "Stone"}, {"class": "MeshRenderer", "materials": ["Rock", "GrassSurface"]}]}]}]=])
set(renderer_material_not_material_expect "object 'Rock' component 1 'MeshRenderer' materials[1]: the asset 'GrassSurface' is not a material")

set(invisible_not_boolean_file game/Scenes/meadow.json)
set(invisible_not_boolean_text [=[{"objects": [{"name": "Rock", "components": [{"class": "MeshFilter", "mesh": "Stone", "invisible": "yes"}]}]}]=])
set(invisible_not_boolean_expect "object 'Rock' component 0 'MeshFilter': the field 'invisible' must be true or false")

set(material_unknown_texture_file fixtures/extra.json)
set(material_unknown_texture_text [=[{"materials": [{"name": "Moss", "shader": "World/Lit", "texture": "Nothing"}]}]=])
set(material_unknown_texture_file2 fixtures/game.json)
set(material_unknown_texture_text2 [=[{"assets": "extra.json"}]=])
set(material_unknown_texture_expect "extra.json: materials[0] 'Moss': unknown texture 'Nothing'")

set(material_unknown_shader_file fixtures/extra.json)
set(material_unknown_shader_text [=[{"materials": [{"name": "Moss", "shader": "Turf"}]}]=])
set(material_unknown_shader_file2 fixtures/game.json)
set(material_unknown_shader_text2 [=[{"assets": "extra.json"}]=])
set(material_unknown_shader_expect "extra.json: materials[0] 'Moss': unknown shader 'Turf'")

set(tiling_without_texture_file fixtures/extra.json)
set(tiling_without_texture_text [=[{"materials": [{"name": "Moss", "shader": "World/Lit", "tiling": [2, 2]}]}]=])
set(tiling_without_texture_file2 fixtures/game.json)
set(tiling_without_texture_text2 [=[{"assets": "extra.json"}]=])
set(tiling_without_texture_expect "extra.json: materials[0] 'Moss': the field 'tiling' needs a texture")

set(unknown_texture_pattern_file fixtures/extra.json)
set(unknown_texture_pattern_text [=[{"textures": [{"name": "Marble", "pattern": "veins", "colours": [[1, 1, 1], [0, 0, 0]]}]}]=])
set(unknown_texture_pattern_file2 fixtures/game.json)
set(unknown_texture_pattern_text2 [=[{"assets": "extra.json"}]=])
set(unknown_texture_pattern_expect "textures[0] 'Marble': unknown texture pattern 'veins' (solid, gradient, checker, icon, ramp, noise, grain, bricks)")

# UI objects: their rectangles, canvas components, UI scripts' fields and
# events' listeners, the sprites and the screens' own asset file.
set(ui_unknown_field_file game/Scenes/meadow.json)
set(ui_unknown_field_text [=[{"objects": [{"name": "Panel", "rect": {}, "components": [{"class": "Image", "fields": {"colour": [1, 0, 0, 1]}}]}]}]=])
set(ui_unknown_field_expect "object 'Panel' component 0 'Image' field 'colour': unknown field 'colour'")
set(ui_unknown_font_file game/Scenes/meadow.json)
set(ui_unknown_font_text [=[{"objects": [{"name": "Label", "rect": {}, "components": [{"class": "Text", "fields": {"fontData": {"font": "Serif.ttf"}}}]}]}]=])
set(ui_unknown_font_expect "component 0 'Text' field 'fontData' field 'font': unknown reference 'Serif.ttf'")
set(canvas_render_mode_file game/Scenes/meadow.json)
set(canvas_render_mode_text [=[{"objects": [{"name": "Screen", "rect": {}, "components": [{"class": "Canvas", "fields": {"renderMode": "Overlay"}}]}]}]=])
set(canvas_render_mode_expect "component 0 'Canvas' field 'renderMode': the field 'renderMode' must be \"ScreenSpaceOverlay\", \"ScreenSpaceCamera\" or \"WorldSpace\"")
set(canvas_unknown_field_file game/Scenes/meadow.json)
set(canvas_unknown_field_text [=[{"objects": [{"name": "Screen", "rect": {}, "components": [{"class": "Canvas", "fields": {"sortingOrder": 40000}}]}]}]=])
set(canvas_unknown_field_expect "field 'sortingOrder': the field 'sortingOrder' must be a whole number from -32768 to 32767")
set(group_alpha_file game/Scenes/meadow.json)
set(group_alpha_text [=[{"objects": [{"name": "Fade", "rect": {}, "components": [{"class": "CanvasGroup", "fields": {"alpha": 2}}]}]}]=])
set(group_alpha_expect "component 0 'CanvasGroup' field 'alpha': the field 'alpha' must be a number from 0 to 1")
set(rect_unknown_key_file game/Scenes/meadow.json)
set(rect_unknown_key_text [=[{"objects": [{"name": "Panel", "rect": {"width": 20}}]}]=])
set(rect_unknown_key_expect "object 'Panel' rect: unknown field 'width'")
set(rect_pair_file game/Scenes/meadow.json)
set(rect_pair_text [=[{"objects": [{"name": "Panel", "rect": {"size": [20]}}]}]=])
set(rect_pair_expect "object 'Panel' rect: the field 'size' must be two finite numbers")
set(rect_both_anchors_file game/Scenes/meadow.json)
set(rect_both_anchors_text [=[{"objects": [{"name": "Panel", "rect": {"anchor": [0, 0], "anchorMax": [1, 1]}}]}]=])
set(rect_both_anchors_expect "object 'Panel' rect: 'anchor' sets both anchors")
set(ui_without_rect_file game/Scenes/meadow.json)
set(ui_without_rect_text [=[{"objects": [{"name": "Panel", "components": [{"class": "Image"}]}]}]=])
set(ui_without_rect_expect "object 'Panel' component 0 'Image': a UI component's object needs a \"rect\"")
set(listener_malformed_file game/Scenes/meadow.json)
set(listener_malformed_text [=[{"objects": [{"name": "Go", "rect": {}, "components": [{"class": "Button", "fields": {"onClick": [{"call": "Go.Press"}]}}]}]}]=])
set(listener_malformed_expect "field 'onClick' [0]: the call 'Go.Press' must be \"<object path>:<script class>.<method>\"")
set(listener_unknown_target_file game/Scenes/meadow.json)
set(listener_unknown_target_text [=[{"objects": [{"name": "Go", "rect": {}, "components": [{"class": "Button", "fields": {"onClick": [{"call": "Nowhere:PanelsManager.CloseAllPanels"}]}}]}]}]=])
set(listener_unknown_target_expect "field 'onClick' field 'persistentCalls' field 'calls' [0] field 'target': unknown reference 'Nowhere'")
set(listener_wrong_class_file game/Scenes/meadow.json)
set(listener_wrong_class_text [=[{"objects": [{"name": "Go", "rect": {}, "components": [{"class": "Button", "fields": {"onClick": [{"call": "Go:NoSuchScript.Press"}]}}]}]}]=])
set(listener_wrong_class_expect "field 'target': the class 'NoSuchScript' is not of the field's type 'Object'")
set(listener_two_arguments_file game/Scenes/meadow.json)
set(listener_two_arguments_text [=[{"objects": [{"name": "Go", "rect": {}, "components": [{"class": "Button", "fields": {"onClick": [{"call": "Go:Button.Select", "int": 1, "bool": true}]}}]}]}]=])
set(listener_two_arguments_expect "field 'onClick' [0]: a listener takes at most one argument")
set(listener_object_without_class_file game/Scenes/meadow.json)
set(listener_object_without_class_text [=[{"objects": [{"name": "Go", "rect": {}, "components": [{"class": "Button", "fields": {"onClick": [{"call": "Go:Button.Select", "object": "Go"}]}}]}]}]=])
set(listener_object_without_class_expect "the argument 'object' must be \"<object path>:<class>\"")
set(unknown_placed_prefab_file game/Scenes/meadow.json)
set(unknown_placed_prefab_text [=[{"objects": [{"prefab": "Billboard"}]}]=])
set(unknown_placed_prefab_expect "Scenes/meadow.json: objects: unknown prefab 'Billboard'")
set(sprite_unknown_shape_file fixtures/extra.json)
set(sprite_unknown_shape_text [=[{"sprites": [{"name": "Star", "shapes": [{"shape": "star", "colour": [1, 1, 0]}]}]}]=])
set(sprite_unknown_shape_file2 fixtures/game.json)
set(sprite_unknown_shape_text2 [=[{"assets": "extra.json"}]=])
set(sprite_unknown_shape_expect "extra.json: sprites[0] 'Star' shapes[0]: unknown shape 'star' (box, disc)")
set(sprite_too_large_file fixtures/extra.json)
set(sprite_too_large_text [=[{"sprites": [{"name": "Huge", "size": 65500, "shapes": [{"shape": "disc", "centre": [0.5, 0.5], "radius": 1, "colour": [1, 1, 0]}]}]}]=])
set(sprite_too_large_file2 fixtures/game.json)
set(sprite_too_large_text2 [=[{"assets": "extra.json"}]=])
set(sprite_too_large_expect "sprites[0] 'Huge': the field 'size' must be a whole number from 1 to 512")
set(sprite_without_shapes_file fixtures/extra.json)
set(sprite_without_shapes_text [=[{"sprites": [{"name": "Blank"}]}]=])
set(sprite_without_shapes_file2 fixtures/game.json)
set(sprite_without_shapes_text2 [=[{"assets": "extra.json"}]=])
set(sprite_without_shapes_expect "sprites[0] 'Blank': the field 'shapes' must list the picture's shapes")
set(assets_list_entry_file fixtures/game.json)
set(assets_list_entry_text [=[{"assets": ["extra.json", 3]}]=])
set(assets_list_entry_file2 fixtures/extra.json)
set(assets_list_entry_text2 [=[{}]=])
set(assets_list_entry_expect "game.json: assets: every entry must be the name of an asset file")

# The built-in font's face and the GUI skins.
set(builtin_font_missing_file game/game.json)
set(builtin_font_missing_text [=[{"levels": ["mainmenu", "meadow", "outpost", "arena", "lobby"], "assets": ["assets.json", "screens.json"],
  "tags": ["scene", "Scene"], "layers": {"8": "Ground", "9": "Characters", "10": "Items"},
  "builtinFont": {"file": "/nowhere/fonts/DejaVuSans.ttf", "package": "fonts-dejavu-core", "size": 16}}]=])
set(builtin_font_missing_expect "game.json: builtinFont: the font file '/nowhere/fonts/DejaVuSans.ttf' cannot be read: it is installed by the Debian package fonts-dejavu-core")

set(builtin_font_twice_file fixtures/game.json)
set(builtin_font_twice_text [=[{"builtinFont": {"file": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "package": "fonts-dejavu-core", "size": 16}}]=])
set(builtin_font_twice_expect "builtinFont: a second description of the built-in font")

set(unknown_skin_field_file fixtures/extra.json)
set(unknown_skin_field_text [=[{"skins": [{"name": "Loud Skin", "colour": [1, 0, 0]}]}]=])
set(unknown_skin_field_file2 fixtures/game.json)
set(unknown_skin_field_text2 [=[{"assets": "extra.json"}]=])
set(unknown_skin_field_expect "skins[0] 'Loud Skin': unknown field 'colour'")

# Arrays of plain values, materials with their shaders and the level's render settings.
set(plain_element_type_file game/Scenes/meadow.json)
set(plain_element_type_text [=[{"objects": [{"name": "Car", "components": [{"script": "CarControl", "fields": {"GearRatio": [1, "x"]}}]}]}]=])
set(plain_element_type_expect "component 0 'CarControl' field 'GearRatio' [1]: must be a number")

set(plain_not_list_file game/Scenes/meadow.json)
set(plain_not_list_text [=[{"objects": [{"name": "Hunter", "components": [{"script": "AICharacterController", "fields": {"TargetTag": "Player"}}]}]}]=])
set(plain_not_list_expect "field 'TargetTag': must be a list of plain values")

set(skybox_not_material_file game/Scenes/meadow.json)
set(skybox_not_material_text [=[{"objects": [], "renderSettings": {"skybox": "Grass"}}]=])
set(skybox_not_material_expect "Scenes/meadow.json: renderSettings: the asset 'Grass' is not a material")

set(render_settings_unknown_key_file game/Scenes/meadow.json)
set(render_settings_unknown_key_text [=[{"objects": [], "renderSettings": {"fog": true}}]=])
set(render_settings_unknown_key_expect "renderSettings: unknown field 'fog'")

set(render_settings_twice_file game/Scenes/meadow.json)
set(render_settings_twice_text [=[{"objects": [], "renderSettings": {"skybox": "SkyTint"}}]=])
set(render_settings_twice_file2 fixtures/Scenes/meadow.json)
set(render_settings_twice_text2 [=[{"objects": [], "renderSettings": {"skybox": "SkyTint"}}]=])
set(render_settings_twice_expect "renderSettings: a second description of the level's render settings")

set(shader_missing_file fixtures/extra.json)
set(shader_missing_text [=[{"materials": [{"name": "Dark Sky", "shader": "Shaders/Missing.shader"}]}]=])
set(shader_missing_file2 fixtures/game.json)
set(shader_missing_text2 [=[{"assets": "extra.json"}]=])
set(shader_missing_expect "Shaders/Missing.shader' cannot be read")

set(ramp_one_colour_file fixtures/extra.json)
set(ramp_one_colour_text [=[{"textures": [{"name": "Flat Ramp", "pattern": "ramp", "colours": [[1, 1, 1]]}]}]=])
set(ramp_one_colour_file2 fixtures/game.json)
set(ramp_one_colour_text2 [=[{"assets": "extra.json"}]=])
set(ramp_one_colour_expect "the pattern 'ramp' needs 2 colour(s)")

set(parameters_not_list_file fixtures/extra.json)
set(parameters_not_list_text [=[{"animatorControllers": [{"name": "Listless", "parameters": 3}]}]=])
set(parameters_not_list_file2 fixtures/game.json)
set(parameters_not_list_text2 [=[{"assets": "extra.json"}]=])
set(parameters_not_list_expect "animatorControllers[0] 'Listless': the field 'parameters' must be a list")

set(scene_view_id_zero_file game/Scenes/meadow.json)
set(scene_view_id_zero_text [=[{"objects": [{"name": "Synced", "components": [{"class": "NetworkView", "fields": {"sceneViewID": 0}}]}]}]=])
set(scene_view_id_zero_expect "component 0 'NetworkView' field 'sceneViewID': must be a whole number from 1 to 65535")

# Lists of references and of records, and the record fields' value types.
set(list_not_list_file game/Scenes/meadow.json)
set(list_not_list_text [=[{"objects": [{"name": "Viewer", "components": [{"script": "PlayerView", "fields": {"PlayerObjects": "Viewer"}}]}]}]=])
set(list_not_list_expect "component 0 'PlayerView' field 'PlayerObjects': must be a list of object paths or asset names")

set(element_unknown_reference_file game/Scenes/meadow.json)
set(element_unknown_reference_text [=[{"objects": [{"name": "Viewer", "components": [{"script": "PlayerView", "fields": {"PlayerObjects": ["Viewer", "Nowhere"]}}]}]}]=])
set(element_unknown_reference_expect "component 0 'PlayerView' field 'PlayerObjects' [1]: unknown reference 'Nowhere'")

set(record_unknown_field_file game/Scenes/meadow.json)
set(record_unknown_field_text [=[{"objects": [{"name": "Kinds", "components": [{"script": "CharacterManager", "fields": {"CharacterPresets": [{"Prefab": "Player"}]}}]}]}]=])
set(record_unknown_field_expect "field 'CharacterPresets' [0] field 'Prefab': unknown field 'Prefab' of 'CharacterPreset'")

set(record_not_object_file game/Scenes/meadow.json)
set(record_not_object_text [=[{"objects": [{"name": "Kinds", "components": [{"script": "CharacterManager", "fields": {"CharacterPresets": [{}, 3]}}]}]}]=])
set(record_not_object_expect "field 'CharacterPresets' [1]: must map the fields of 'CharacterPreset' to values")

string(REPEAT [=[{}, ]=] 4096 many_records)
set(too_many_elements_file game/Scenes/meadow.json)
set(too_many_elements_text "{\"objects\": [{\"name\": \"Kinds\", \"components\": [{\"script\": \"CharacterManager\", \"fields\": {\"CharacterPresets\": [${many_records}{}]}}]}]}")
set(too_many_elements_expect "field 'CharacterPresets': more than 4096 elements")

set(rect_too_short_file game/Scenes/meadow.json)
set(rect_too_short_text [=[{"objects": [{"name": "Pad", "components": [{"script": "TXController", "fields": {"sticks": [{"dynamicRegion": [0, 0, 1]}]}}]}]}]=])
set(rect_too_short_expect "field 'sticks' [0] field 'dynamicRegion': must be four finite numbers: left, top, width, height")

set(enum_by_name_file game/Scenes/meadow.json)
set(enum_by_name_text [=[{"objects": [{"name": "Pad", "components": [{"script": "TXController", "fields": {"touchZones": [{"shape": "OVAL"}]}}]}]}]=])
set(enum_by_name_expect "field 'touchZones' [0] field 'shape': 'OVAL' is no value of 'ControlShape'")

set(unknown_engine_field_file game/Scenes/meadow.json)
set(unknown_engine_field_text [=[{"objects": [{"name": "Crate", "components": [{"class": "BoxCollider", "fields": {"colour": [1, 0, 0]}}]}]}]=])
set(unknown_engine_field_expect "Scenes/meadow.json: object 'Crate' component 0 'BoxCollider' field 'colour': unknown field 'colour' of 'BoxCollider'")

set(engine_field_type_file game/Scenes/meadow.json)
set(engine_field_type_text [=[{"objects": [{"name": "Crate", "components": [{"class": "BoxCollider", "fields": {"size": 2}}]}]}]=])
set(engine_field_type_expect "component 0 'BoxCollider' field 'size': must be three finite numbers")

set(engine_field_not_finite_file game/Scenes/meadow.json)
set(engine_field_not_finite_text [=[{"objects": [{"name": "Body", "components": [{"class": "Rigidbody", "fields": {"mass": 1e300}}]}]}]=])
set(engine_field_not_finite_expect "component 0 'Rigidbody' field 'mass': must be a finite number")

set(field_of_another_class_file game/Scenes/meadow.json)
set(field_of_another_class_text [=[{"objects": [{"name": "Ball", "components": [{"class": "SphereCollider", "fields": {"height": 2}}]}]}]=])
set(field_of_another_class_expect "field 'height': unknown field 'height' of 'SphereCollider'")

set(controller_not_controller_file game/Scenes/meadow.json)
set(controller_not_controller_text [=[{"objects": [{"name": "Actor", "components": [{"class": "Animator", "fields": {"controller": "Crate"}}]}]}]=])
set(controller_not_controller_expect "component 0 'Animator' field 'controller': the asset 'Crate' is not an animator controller")

set(unknown_parameter_type_file game/assets.json)
set(unknown_parameter_type_text [=[{"animatorControllers": [{"name": "Moves", "parameters": [{"name": "Speed", "type": "double"}]}]}]=])
set(unknown_parameter_type_expect "assets.json: animatorControllers[0] 'Moves' parameters[0]: unknown parameter type 'double' (float, int, bool, trigger)")

set(twice_named_parameter_file game/assets.json)
set(twice_named_parameter_text [=[{"animatorControllers": [{"name": "Moves", "parameters": [{"name": "Speed", "type": "int"}, {"name": "Speed", "type": "bool"}]}]}]=])
set(twice_named_parameter_expect "parameters[1]: a second parameter of the name 'Speed'")

string(REPEAT [=[{"name": "P", "type": "int"}, ]=] 300 many_parameters)
set(too_many_parameters_file game/assets.json)
set(too_many_parameters_text "{\"animatorControllers\": [{\"name\": \"Moves\", \"parameters\": [${many_parameters}{\"name\": \"Q\", \"type\": \"int\"}]}]}")
set(too_many_parameters_expect "assets.json: animatorControllers[0] 'Moves': more than 256 parameters")

# A controller's states, their transitions and their clips' events.
set(transition_unknown_state_file game/assets.json)
set(transition_unknown_state_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [], "states": [{"name": "A", "transitions": [{"to": "B", "afterClip": true}]}]}]}]=])
set(transition_unknown_state_expect "animatorControllers[0] 'Gun' states[0] 'A' transitions[0]: unknown state 'B'")

set(transition_without_condition_file game/assets.json)
set(transition_without_condition_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [], "states": [{"name": "A", "transitions": [{"to": "A"}]}]}]}]=])
set(transition_without_condition_expect "transitions[0]: a transition needs a parameter ('when', 'unless', 'equals', 'differs') or 'afterClip'")

set(transition_on_int_file game/assets.json)
set(transition_on_int_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [{"name": "n", "type": "int"}], "states": [{"name": "A", "transitions": [{"to": "A", "when": "n"}]}]}]}]=])
set(transition_on_int_expect "transitions[0]: the parameter 'n' is not a trigger or a bool")

set(unless_not_bool_file game/assets.json)
set(unless_not_bool_text [=[{"animatorControllers": [{"name": "Panel", "parameters": [{"name": "t", "type": "trigger"}], "states": [{"name": "A", "transitions": [{"to": "A", "unless": "t"}]}]}]}]=])
set(unless_not_bool_expect "transitions[0]: the parameter 't' is not a bool")

set(default_of_trigger_file game/assets.json)
set(default_of_trigger_text [=[{"animatorControllers": [{"name": "Panel", "parameters": [{"name": "t", "type": "trigger", "default": true}]}]}]=])
set(default_of_trigger_expect "parameters[0]: the default must be a value of the parameter's type (no default for a trigger)")

set(event_outside_clip_file game/assets.json)
set(event_outside_clip_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [], "states": [{"name": "A", "clip": {"length": 1, "events": [{"time": 1.5, "function": "ReloadComplete"}]}}]}]}]=])
set(event_outside_clip_expect "states[0] 'A' clip events[0]: the event's time must lie within the clip")

set(clip_too_long_file game/assets.json)
set(clip_too_long_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [], "states": [{"name": "A", "clip": {"length": 1e30}}]}]}]=])
set(clip_too_long_expect "states[0] 'A' clip: the clip's length must be above 0 and at most 600")

set(after_clip_not_boolean_file game/assets.json)
set(after_clip_not_boolean_text [=[{"animatorControllers": [{"name": "Gun", "parameters": [], "states": [{"name": "A", "transitions": [{"to": "A", "afterClip": "yes"}]}]}]}]=])
set(after_clip_not_boolean_expect "transitions[0]: the field 'afterClip' must be true or false")

string(REPEAT [=[{"time": 0, "function": "F"}, ]=] 70 many_events)
set(too_many_events_file game/assets.json)
set(too_many_events_text "{\"animatorControllers\": [{\"name\": \"Gun\", \"parameters\": [], \"states\": [{\"name\": \"A\", \"clip\": {\"events\": [${many_events}{\"function\": \"G\"}]}}]}]}")
set(too_many_events_expect "states[0] 'A' clip: more than 64 events")

# A prefab's references stay within it: its paths start at its root, and
# the level's scene objects are not its to name. A prefab is made where a
# level names it, so these cases add a fixture asset file and a user.
set(prefab_user [=[{"objects": [{"name": "Shelf", "components": [{"script": "PrefabShelf", "fields": {"Player": "Hero"}}]}]}]=])
set(prefab_unknown_reference_file fixtures/extra.json)
set(prefab_unknown_reference_text [=[{"prefabs": [{"name": "Hero", "components": [{"script": "CharacterAnimation", "fields": {"upperSpine": "Hero/Nowhere"}}]}]}]=])
set(prefab_unknown_reference_file2 fixtures/game.json)
set(prefab_unknown_reference_text2 [=[{"assets": "extra.json"}]=])
set(prefab_unknown_reference_file3 fixtures/Scenes/meadow.json)
set(prefab_unknown_reference_text3 "${prefab_user}")
set(prefab_unknown_reference_expect "extra.json: object 'Hero' component 0 'CharacterAnimation' field 'upperSpine': unknown reference 'Hero/Nowhere'")

set(prefab_scene_reference_file fixtures/extra.json)
set(prefab_scene_reference_text [=[{"prefabs": [{"name": "Hero", "components": [{"script": "CharacterAnimation", "fields": {"upperSpine": "Sun"}}]}]}]=])
set(prefab_scene_reference_file2 fixtures/game.json)
set(prefab_scene_reference_text2 [=[{"assets": "extra.json"}]=])
set(prefab_scene_reference_file3 fixtures/Scenes/meadow.json)
set(prefab_scene_reference_text3 "${prefab_user}")
set(prefab_scene_reference_expect "extra.json: object 'Hero' component 0 'CharacterAnimation' field 'upperSpine': unknown reference 'Sun'")

set(prefab_named_twice_file game/assets.json)
set(prefab_named_twice_text [=[{"meshes": [{"name": "Hero", "shape": "box"}], "prefabs": [{"name": "Hero"}]}]=])
set(prefab_named_twice_expect "assets.json: prefabs[0] 'Hero': a second asset of the name 'Hero'")

set(engine_class_file game/Scenes/meadow.json)
set(engine_class_text [=[{"objects": [{"name": "Ground", "components": [{"class": "Teleporter"}]}]}]=])
set(engine_class_expect "Scenes/meadow.json: object 'Ground' component 0 'Teleporter': unknown engine component class 'Teleporter'")

set(unknown_script_file game/Scenes/meadow.json)
set(unknown_script_text [=[{"objects": [{"name": "Level", "children": [{"name": "Deep", "components": [{"script": "Game.Missing"}]}]}]}]=])
set(unknown_script_expect "Scenes/meadow.json: object 'Level/Deep' component 0 'Game.Missing': unknown script class 'Game.Missing'")

set(engine_class_as_script_file game/Scenes/mainmenu.json)
set(engine_class_as_script_text [=[{"objects": [{"name": "Eye", "components": [{"script": "Camera"}]}]}]=])
set(engine_class_as_script_expect "Scenes/mainmenu.json: object 'Eye' component 0 'Camera': unknown script class 'Camera'")

set(unknown_field_file game/Scenes/mainmenu.json)
set(unknown_field_text [=[{"objects": [{"name": "GameRegistry", "components": [{"script": "GameRegistryLoader", "fields": {"GameKey": "x"}}]}]}]=])
set(unknown_field_expect "Scenes/mainmenu.json: object 'GameRegistry' component 0 'GameRegistryLoader' field 'GameKey': unknown field 'GameKey'")

set(not_stored_field_file game/Scenes/mainmenu.json)
set(not_stored_field_text [=[{"objects": [{"name": "GameRoot", "components": [{"script": "Game.GameManager", "fields": {"gameList": "x"}}]}]}]=])
set(not_stored_field_expect "field 'gameList': unknown field 'gameList'")

set(private_field_file game/Scenes/mainmenu.json)
set(private_field_text [=[{"objects": [{"name": "GameRoot", "components": [{"script": "Game.GameManager", "fields": {"networkViewer": "GameRoot"}}]}]}]=])
set(private_field_expect "field 'networkViewer': unknown field 'networkViewer'")

set(unknown_asset_file game/Scenes/meadow.json)
set(unknown_asset_text [=[{"objects": [{"name": "Rock", "components": [{"class": "MeshFilter", "mesh": "Boulder"}]}]}]=])
set(unknown_asset_expect "Scenes/meadow.json: object 'Rock' component 0 'MeshFilter': unknown asset 'Boulder'")

set(unknown_reference_file fixtures/Scenes/meadow.json)
set(unknown_reference_text [=[{"objects": [{"name": "Refs", "components": [{"script": "ReferenceHolder", "fields": {"Target": "Level/Nowhere"}}]}]}]=])
set(unknown_reference_expect "Scenes/meadow.json: object 'Refs' component 0 'ReferenceHolder' field 'Target': unknown reference 'Level/Nowhere'")

set(reference_type_file fixtures/Scenes/meadow.json)
set(reference_type_text [=[{"objects": [{"name": "Refs", "components": [{"script": "ReferenceHolder", "fields": {"Save": "Ground"}}]}]}]=])
set(reference_type_expect "field 'Save': the object 'Ground' has nothing of the field's type 'SceneSave'")

set(wrong_value_type_file game/Scenes/mainmenu.json)
set(wrong_value_type_text [=[{"objects": [{"name": "GameRegistry", "components": [{"script": "GameRegistryLoader", "fields": {"GameKeyVersion": 3}}]}]}]=])
set(wrong_value_type_expect "field 'GameKeyVersion': must be a text")

set(malformed_json_file game/game.json)
set(malformed_json_text [=[{"levels": ["mainmenu", ]=])
set(malformed_json_expect "game.json: is not valid JSON")

set(unknown_tag_file game/Scenes/meadow.json)
set(unknown_tag_text [=[{"objects": [{"name": "Flag", "tag": "Nope"}]}]=])
set(unknown_tag_expect "Scenes/meadow.json: object 'Flag': unknown tag 'Nope'")

set(unknown_layer_file game/Scenes/meadow.json)
set(unknown_layer_text [=[{"objects": [{"name": "Flag", "layer": "Clouds"}]}]=])
set(unknown_layer_expect "Scenes/meadow.json: object 'Flag': unknown layer 'Clouds'")

set(missing_scene_file fixtures/game.json)
set(missing_scene_text [=[{"levels": ["nowhere"], "tags": ["Quarry"]}]=])
set(missing_scene_expect "Scenes/nowhere.json: cannot be read")

set(unknown_shape_file game/assets.json)
set(unknown_shape_text [=[{"meshes": [{"name": "Donut", "shape": "torus"}]}]=])
set(unknown_shape_expect "assets.json: meshes[0] 'Donut': unknown mesh shape 'torus'")

set(texture_too_large_file game/assets.json)
set(texture_too_large_text [=[{"textures": [{"name": "Huge", "pattern": "solid", "size": 100000, "colour": [1, 1, 1]}]}]=])
set(texture_too_large_expect "assets.json: textures[0] 'Huge': the field 'size' must be a whole number from 1 to 2048")

set(mesh_too_fine_file game/assets.json)
set(mesh_too_fine_text [=[{"meshes": [{"name": "Ball", "shape": "sphere", "segments": 100000}]}]=])
set(mesh_too_fine_expect "assets.json: meshes[0] 'Ball': the field 'segments' must be a whole number from 3 to 128")

set(unknown_object_key_file game/Scenes/meadow.json)
set(unknown_object_key_text [=[{"objects": [{"name": "Tinted", "colour": [1, 0, 0]}]}]=])
set(unknown_object_key_expect "Scenes/meadow.json: object 'Tinted': unknown field 'colour'")

# The network manager's prefab table: names of prefabs, each once.
set(network_prefab_unknown_file fixtures/game.json)
set(network_prefab_unknown_text [=[{"levels": ["networktest"], "networkPrefabs": ["Nowhere"]}]=])
set(network_prefab_unknown_expect "game.json: networkPrefabs: unknown prefab 'Nowhere'")

set(network_prefab_twice_file fixtures/game.json)
set(network_prefab_twice_text [=[{"levels": ["networktest"], "networkPrefabs": ["Player"]}]=])
set(network_prefab_twice_expect "game.json: networkPrefabs: the prefab 'Player' is listed twice")

# A level that names a prefab with a network view, which no id lists.
set(network_prefab_unlisted_file fixtures/extra.json)
set(network_prefab_unlisted_text [=[{"prefabs": [{"name": "Netted Crate", "components": [{"class": "NetworkView"}]}]}]=])
set(network_prefab_unlisted_file2 fixtures/game.json)
set(network_prefab_unlisted_text2 [=[{"levels": ["keyed", "charactertest", "networktest"], "tags": ["Quarry"], "assets": "extra.json"}]=])
set(network_prefab_unlisted_file3 game/Scenes/meadow.json)
set(network_prefab_unlisted_text3 [=[{"objects": [{"name": "Dropper", "components": [{"script": "CharacterItemDroper", "fields": {"Backpack": "Netted Crate"}}]}]}]=])
set(network_prefab_unlisted_expect "Scenes/meadow.json: object 'Dropper' component 0 'CharacterItemDroper' field 'Backpack': the prefab 'Netted Crate' has a network view but no network id: list it in networkPrefabs")

set(twice_listed_level_file fixtures/game.json)
set(twice_listed_level_text [=[{"levels": ["meadow"]}]=])
set(twice_listed_level_expect "game.json: levels: the level 'meadow' is listed twice")

# Terrains and sounds the writer generates.
set(terrain_layer_textures [=[{"name": "G", "pattern": "solid", "colour": [0, 1, 0]}]=])
set(terrain_one_layer_file game/assets.json)
set(terrain_one_layer_text "{\"textures\": [${terrain_layer_textures}], \"terrains\": [{\"name\": \"T\", \"layers\": [{\"texture\": \"G\"}]}]}")
set(terrain_one_layer_expect "assets.json: terrains[0] 'T': the field 'layers' must list 2 to 8 splat layers")
set(terrain_unknown_texture_file game/assets.json)
set(terrain_unknown_texture_text "{\"textures\": [${terrain_layer_textures}], \"terrains\": [{\"name\": \"T\", \"layers\": [{\"texture\": \"G\"}, {\"texture\": \"Sand\"}]}]}")
set(terrain_unknown_texture_expect "terrains[0] 'T' layers[1]: the texture 'Sand' is not a texture made before the terrain")
set(terrain_spot_outside_file game/assets.json)
set(terrain_spot_outside_text "{\"textures\": [${terrain_layer_textures}], \"terrains\": [{\"name\": \"T\", \"size\": [100, 5, 100], \"layers\": [{\"texture\": \"G\"}, {\"texture\": \"G\"}], \"trees\": {\"spots\": [[60, 0]]}}]}")
set(terrain_spot_outside_expect "terrains[0] 'T' trees: a spot lies outside the terrain")
set(terrain_too_fine_file game/assets.json)
set(terrain_too_fine_text [=[{"terrains": [{"name": "T", "levels": 12}]}]=])
set(terrain_too_fine_expect "terrains[0] 'T': the field 'levels' must be")
set(sound_unknown_kind_file game/assets.json)
set(sound_unknown_kind_text [=[{"sounds": [{"name": "Bell", "sound": "bell"}]}]=])
set(sound_unknown_kind_expect "assets.json: sounds[0] 'Bell': unknown sound 'bell' (footstep, shot, hit, pickup, craft, animal, wind)")
set(sound_too_long_file game/assets.json)
set(sound_too_long_text [=[{"sounds": [{"name": "Wind", "sound": "wind", "length": 3600}]}]=])
set(sound_too_long_expect "sounds[0] 'Wind': the field 'length' must be above 0 and at most 30 seconds")
# Mixers and the groups sources play into.
set(mixer_parent_unknown_file game/assets.json)
set(mixer_parent_unknown_text [=[{"mixers": [{"name": "Mix", "groups": [{"name": "Master"}, {"name": "Steps", "parent": "Feet"}]}]}]=])
set(mixer_parent_unknown_expect "mixers[0] 'Mix' groups[1]: the parent 'Feet' is not a group listed before it")
set(mixer_volume_too_loud_file game/assets.json)
set(mixer_volume_too_loud_text [=[{"mixers": [{"name": "Mix", "groups": [{"name": "Master", "volume": 40}]}]}]=])
set(mixer_volume_too_loud_expect "mixers[0] 'Mix' groups[0]: the field 'volume' must be from -80 to 20 decibels")
set(source_output_not_a_group_file game/Scenes/meadow.json)
set(source_output_not_a_group_text [=[{"objects": [{"name": "Radio", "components": [{"class": "AudioSource", "fields": {"output": "GameMixer"}}]}]}]=])
set(source_output_not_a_group_expect "field 'output': must name a mixer's group as mixer/group")
set(source_output_unknown_group_file game/Scenes/meadow.json)
set(source_output_unknown_group_text [=[{"objects": [{"name": "Radio", "components": [{"class": "AudioSource", "fields": {"output": "Wind/Music"}}]}]}]=])
set(source_output_unknown_group_expect "field 'output': the asset 'Wind' is not a mixer with a group 'Music'")

file(REMOVE_RECURSE ${WORK_DIR})
set(failures "")
foreach(case ${cases})
  set(root ${WORK_DIR}/${case})
  file(COPY ${CONTENT}/ DESTINATION ${root}/game)
  file(COPY ${FIXTURE_CONTENT}/ DESTINATION ${root}/fixtures)
  file(WRITE ${root}/${${case}_file} "${${case}_text}")
  foreach(more 2 3)
    if(DEFINED ${case}_file${more})
      file(WRITE ${root}/${${case}_file${more}} "${${case}_text${more}}")
    endif()
  endforeach()
  execute_process(COMMAND ${WRITER} ${root}/bundle --content ${root}/game --content ${root}/fixtures
                          ${MANAGED_DIR}/VantuEngine.dll ${MANAGED_DIR}/GameScripts.dll
                          ${MANAGED_DIR}/GameScriptsTests.dll
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  string(FIND "${errors}" "write-data-folder: ${root}/" named_file)
  string(FIND "${errors}" "${${case}_expect}" found)
  if(NOT result EQUAL 1)
    string(APPEND failures "${case}: status ${result}, not 1\n")
  elseif(named_file EQUAL -1 OR found EQUAL -1)
    string(APPEND failures "${case}: expected \"${${case}_expect}\", got:\n${errors}\n")
  elseif(EXISTS ${root}/bundle)
    string(APPEND failures "${case}: the bundle folder was made although the description is bad\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
