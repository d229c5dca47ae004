/*
 * Defines the engine's built-in messages as global MessageIdentifier objects, one for each
 * message. Each constructor call gives the text name, a set of option bits and the declared
 * payload, which is either a parameter constant or a class id; some integer messages add a type
 * name as a fourth argument. The objects have external linkage, so another file can use one
 * through an extern declaration. Those that need construction at run time are built from top to
 * bottom, but C++ sets no such order against globals of other files, so static constructors
 * elsewhere cannot count on them.
 */
#include "Runtime/BaseClasses/MessageIdentifiers.h"

#include "Runtime/BaseClasses/ClassIDs.h"

// Declared in this order: messages of one name and definition keep the id of
// the first, and the table reports conflicting later definitions.
MessageIdentifier kOnTriggerEnter("OnTriggerEnter", MessageIdentifier::kSendToScripts, ClassID(Collider));
// The payload is declared by class id: the trigger messages hand over a Collider, not the
// collision data that the next group declares.
MessageIdentifier kOnTriggerExit("OnTriggerExit", MessageIdentifier::kSendToScripts, ClassID(Collider));
MessageIdentifier kOnTriggerStay("OnTriggerStay", MessageIdentifier::kSendToScripts, ClassID(Collider));
// Enter, exit and stay share one payload constant. It is not ClassID(Collider), so a receiver of
// OnCollisionEnter must not treat its argument like that of OnTriggerEnter.
MessageIdentifier kOnCollisionEnter("OnCollisionEnter", MessageIdentifier::kSendToScripts,
                                    MessageIdentifier::kCollisionParameter);
MessageIdentifier kOnCollisionExit("OnCollisionExit", MessageIdentifier::kSendToScripts,
                                   MessageIdentifier::kCollisionParameter);
MessageIdentifier kOnCollisionStay("OnCollisionStay", MessageIdentifier::kSendToScripts,
                                   MessageIdentifier::kCollisionParameter);
// The 2D messages differ from the 3D ones in both name and payload, so OnCollisionEnter2D never
// stands in for OnCollisionEnter.
MessageIdentifier kOnCollisionEnter2D("OnCollisionEnter2D", MessageIdentifier::kSendToScripts,
                                      MessageIdentifier::kCollision2DParameter);
MessageIdentifier kOnCollisionExit2D("OnCollisionExit2D", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kCollision2DParameter);
MessageIdentifier kOnCollisionStay2D("OnCollisionStay2D", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kCollision2DParameter);
// Collider2D here, not Collider: the class id has to follow the 2D name when an entry is copied
// from the 3D group.
MessageIdentifier kOnTriggerEnter2D("OnTriggerEnter2D", MessageIdentifier::kSendToScripts, ClassID(Collider2D));
MessageIdentifier kOnTriggerExit2D("OnTriggerExit2D", MessageIdentifier::kSendToScripts, ClassID(Collider2D));
MessageIdentifier kOnTriggerStay2D("OnTriggerStay2D", MessageIdentifier::kSendToScripts, ClassID(Collider2D));
// The only message here with kFloatParameter; the audio mixer's float message further down has a
// payload constant of its own.
MessageIdentifier kOnJointBreak("OnJointBreak", MessageIdentifier::kSendToScripts, MessageIdentifier::kFloatParameter);
// Without kSendToScripts and with an integer payload, unlike the parent and children messages that
// follow, which have the script bit and carry nothing.
MessageIdentifier kOnTransformChanged("OnTransformChanged", MessageIdentifier::kNoOptions,
                                      MessageIdentifier::kIntParameter);
// Options and payload equal those of OnTransformParentChanged. All identifiers have one C++ type,
// so the compiler cannot notice when the before and after messages are swapped.
MessageIdentifier kOnBeforeTransformParentChanged("OnBeforeTransformParentChanged", MessageIdentifier::kSendToScripts,
                                                  MessageIdentifier::kNoParameter);
MessageIdentifier kOnTransformParentChanged("OnTransformParentChanged", MessageIdentifier::kSendToScripts,
                                            MessageIdentifier::kNoParameter);
MessageIdentifier kOnTransformChildrenChanged("OnTransformChildrenChanged", MessageIdentifier::kSendToScripts,
                                              MessageIdentifier::kNoParameter);
MessageIdentifier kOnBecameVisible("OnBecameVisible", MessageIdentifier::kSendToScripts,
                                   MessageIdentifier::kNoParameter);
MessageIdentifier kOnBecameInvisible("OnBecameInvisible", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kNoParameter);
MessageIdentifier kOnConnectedToServer("OnConnectedToServer", MessageIdentifier::kSendToScripts,
                                       MessageIdentifier::kNoParameter);
MessageIdentifier kOnApplicationQuit("OnApplicationQuit", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kNoParameter);
MessageIdentifier kOnRectTransformRemoved("OnRectTransformRemoved", MessageIdentifier::kSendToScripts,
                                          MessageIdentifier::kNoParameter);
MessageIdentifier kOnRectTransformDimensionsChange("OnRectTransformDimensionsChange", MessageIdentifier::kSendToScripts,
                                                   MessageIdentifier::kNoParameter);
MessageIdentifier kOnCanvasGroupChanged("OnCanvasGroupChanged", MessageIdentifier::kSendToScripts,
                                        MessageIdentifier::kNoParameter);
// Declared with a GameObject, although the name resembles OnCollisionEnter, which uses the
// collision constant.
MessageIdentifier kOnParticleCollision("OnParticleCollision", MessageIdentifier::kSendToScripts, ClassID(GameObject));
// From here through OnCanvasHierarchyChanged the entries are bare notifications: no option bits
// and no payload. A receiver learns only that something changed and has to get the new state by
// other means.
MessageIdentifier kOnDidModifyMeshValidity("OnDidModifyMeshValidity", MessageIdentifier::kNoOptions,
                                           MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyMeshBounds("OnDidModifyMeshBounds", MessageIdentifier::kNoOptions,
                                         MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyMesh("OnDidModifyMesh", MessageIdentifier::kNoOptions, MessageIdentifier::kNoParameter);
MessageIdentifier kOnLayersChanged("OnLayersChanged", MessageIdentifier::kNoOptions, MessageIdentifier::kNoParameter);
MessageIdentifier kForceRecreateCollider("ForceRecreateCollider", MessageIdentifier::kNoOptions,
                                         MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyAnimatorController("OnDidModifyAnimatorController", MessageIdentifier::kNoOptions,
                                                 MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyMotion("OnDidModifyMotion", MessageIdentifier::kNoOptions,
                                     MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyAvatar("OnDidModifyAvatar", MessageIdentifier::kNoOptions,
                                     MessageIdentifier::kNoParameter);
MessageIdentifier kOnDidModifyAudioMixer("OnDidModifyAudioMixer", MessageIdentifier::kNoOptions,
                                         MessageIdentifier::kNoParameter);
MessageIdentifier kOnCanvasHierarchyChanged("OnCanvasHierarchyChanged", MessageIdentifier::kNoOptions,
                                            MessageIdentifier::kNoParameter);
// Unlike the three mesh notifications above, this one declares a Mesh as payload, so the message
// itself can tell which mesh is concerned.
MessageIdentifier kOnDidModifyMeshDelete("OnDidModifyMeshDelete", MessageIdentifier::kNoOptions, ClassID(Mesh));
// The only entry with kExcludeFromMessageTable. Replacing it with kNoOptions, as its neighbours
// have, would change how the message is declared and not just tidy the list.
MessageIdentifier kOnDestroyedComponent("OnDestroyedComponent", MessageIdentifier::kExcludeFromMessageTable,
                                        MessageIdentifier::kNoParameter);
// The class id names Component and not a concrete type, so adding a Collider and adding some other
// component need no separate messages.
MessageIdentifier kOnDidAddComponent("OnDidAddComponent", MessageIdentifier::kNoOptions, ClassID(Component));
MessageIdentifier kOnDidRemoveComponent("OnDidRemoveComponent", MessageIdentifier::kNoOptions, ClassID(Component));
// Options are bits joined with |. OnBecameVisible sets kSendToScripts alone; this message sets
// kDontSendToDisabledScripts as well, as do the culling and render messages below, OnAnimatorMove
// and OnAnimatorIK.
MessageIdentifier kOnWillRenderObject("OnWillRenderObject",
                                      MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                                      MessageIdentifier::kNoParameter);
MessageIdentifier kOnPreCull("OnPreCull",
                             MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                             MessageIdentifier::kNoParameter);
// The order of the list does not tell when messages are sent: OnPostRender stands before
// OnPreRender.
MessageIdentifier kOnPostRender("OnPostRender",
                                MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                                MessageIdentifier::kNoParameter);
MessageIdentifier kOnPreRender("OnPreRender",
                               MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                               MessageIdentifier::kNoParameter);
MessageIdentifier kOnAnimatorMove("OnAnimatorMove",
                                  MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                                  MessageIdentifier::kNoParameter);
// The only payload declared as a script object, so it is neither a native class id nor one of the
// collision constants.
MessageIdentifier kOnControllerColliderHit("OnControllerColliderHit", MessageIdentifier::kSendToScripts,
                                           MessageIdentifier::kScriptObjectParameter);
// A message separate from OnAnimatorMove: it has root motion as payload and no script bit, while
// OnAnimatorMove goes to scripts with no payload.
MessageIdentifier kOnAnimatorMoveBuiltin("OnAnimatorMoveBuiltin", MessageIdentifier::kNoOptions,
                                         MessageIdentifier::kRootMotionParameter);
MessageIdentifier kOnAnimatorIK("OnAnimatorIK",
                                MessageIdentifier::kSendToScripts | MessageIdentifier::kDontSendToDisabledScripts,
                                MessageIdentifier::kIntParameter);
// The value is declared as an integer, and the fourth argument adds the type name NetworkPlayer as
// text. The compiler does not check that text, so a misspelled name still builds.
MessageIdentifier kOnServerInitialized("OnServerInitialized", MessageIdentifier::kSendToScripts,
                                       MessageIdentifier::kIntParameter, "NetworkPlayer");
MessageIdentifier kOnPlayerConnected("OnPlayerConnected", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kIntParameter, "NetworkPlayer");
MessageIdentifier kOnPlayerDisconnected("OnPlayerDisconnected", MessageIdentifier::kSendToScripts,
                                        MessageIdentifier::kIntParameter, "NetworkPlayer");
// One type name can serve several messages: both disconnect messages use NetworkDisconnection, and
// both connection failures below use NetworkConnectionError.
MessageIdentifier kOnDisconnectedFromServer("OnDisconnectedFromServer", MessageIdentifier::kSendToScripts,
                                            MessageIdentifier::kIntParameter, "NetworkDisconnection");
MessageIdentifier kOnDisconnectedFromMasterServer("OnDisconnectedFromMasterServer", MessageIdentifier::kSendToScripts,
                                                  MessageIdentifier::kIntParameter, "NetworkDisconnection");
MessageIdentifier kOnFailedToConnect("OnFailedToConnect", MessageIdentifier::kSendToScripts,
                                     MessageIdentifier::kIntParameter, "NetworkConnectionError");
MessageIdentifier kOnFailedToConnectToMasterServer("OnFailedToConnectToMasterServer", MessageIdentifier::kSendToScripts,
                                                   MessageIdentifier::kIntParameter, "NetworkConnectionError");
MessageIdentifier kOnMasterServerEvent("OnMasterServerEvent", MessageIdentifier::kSendToScripts,
                                       MessageIdentifier::kIntParameter, "MasterServerEvent");
// A plain integer without a type name, as in OnMovieEvent and OnAnimatorIK.
MessageIdentifier kOnLevelWasLoaded("OnLevelWasLoaded", MessageIdentifier::kSendToScripts,
                                    MessageIdentifier::kIntParameter);
MessageIdentifier kOnMovieEvent("OnMovieEvent", MessageIdentifier::kSendToScripts, MessageIdentifier::kIntParameter);
// One message with a bool covers both directions, true and false, where visibility has the pair
// OnBecameVisible and OnBecameInvisible.
MessageIdentifier kOnApplicationPause("OnApplicationPause", MessageIdentifier::kSendToScripts,
                                      MessageIdentifier::kBoolParameter);
MessageIdentifier kOnApplicationFocus("OnApplicationFocus", MessageIdentifier::kSendToScripts,
                                      MessageIdentifier::kBoolParameter);
MessageIdentifier kOnTerrainChanged("OnTerrainChanged", MessageIdentifier::kSendToScripts,
                                    MessageIdentifier::kIntParameter, "TerrainChangedFlags");
// The only entry that sets kDontSendToDisabledScripts without kSendToScripts, so code that reads
// the options must test the two bits separately.
MessageIdentifier kOnDidVelocityChange("OnDidVelocityChange", MessageIdentifier::kDontSendToDisabledScripts,
                                       MessageIdentifier::kVelocityParameter);
// The mixer changes have their own payload constants: this one the float form, the four after it
// the bool form. Neither is interchangeable with kFloatParameter or kBoolParameter.
MessageIdentifier kOnChangeAudioMixerFloat("OnChangeAudioMixerFloat", MessageIdentifier::kNoOptions,
                                           MessageIdentifier::kAudioMixerFloatParameter);
MessageIdentifier kOnChangeAudioMixerMute("OnChangeAudioMixerMute", MessageIdentifier::kNoOptions,
                                          MessageIdentifier::kAudioMixerBoolParameter);
MessageIdentifier kOnChangeAudioMixerSolo("OnChangeAudioMixerSolo", MessageIdentifier::kNoOptions,
                                          MessageIdentifier::kAudioMixerBoolParameter);
MessageIdentifier kOnChangeAudioMixerBypassGroupEffects("OnChangeAudioMixerBypassGroupEffects",
                                                        MessageIdentifier::kNoOptions,
                                                        MessageIdentifier::kAudioMixerBoolParameter);
// Same options and payload as the group message above; only the name tells a single effect from a
// whole group.
MessageIdentifier kOnChangeAudioMixerBypassSingleEffect("OnChangeAudioMixerBypassSingleEffect",
                                                        MessageIdentifier::kNoOptions,
                                                        MessageIdentifier::kAudioMixerBoolParameter);
