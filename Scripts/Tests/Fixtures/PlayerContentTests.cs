using System.Collections;
using VantuEngine;

// What the game's content gives the player, read back from the written
// levels: the character preset with its prefab and icon, the prefab's view
// parts, first-person camera and controllers, the meadow's spawners,
// spectator camera and touch controls, and the player manager's network
// view. The meadow's touch controls then go: the input checks that follow
// drive the front themselves.
public static class PlayerContentTests
{
    public static IEnumerator Run(GameTestDriver driver)
    {
        CharacterManager characters = GameRegistry.characterManager;
        CharacterPreset[] presets = characters ? characters.CharacterPresets : null;
        driver.Expect("content: five character presets", 5, presets != null ? presets.Length : 0);
        CharacterSystem prefab = presets != null && presets.Length > 0 ? presets[0].CharacterPrefab : null;
        driver.Expect("content: the preset's prefab", "Player", prefab ? prefab.name : null);
        driver.Expect("content: the first preset's icon", "RangerIcon",
                      presets != null && presets.Length > 0 && presets[0].Icon ? presets[0].Icon.name : null);
        if (prefab)
        {
            PlayerView view = prefab.GetComponent<PlayerView>();
            GameObject[] parts = view ? view.PlayerObjects : null;
            // The upper body turns with the view; the legs stay under the hips.
            string[] owned = {"Spine", "Hips"};
            driver.Expect("content: the body parts the owner does not see", owned.Length, parts != null ? parts.Length : 0);
            for (int i = 0; parts != null && i < owned.Length && i < parts.Length; ++i)
            {
                Transform part = prefab.transform.Find(owned[i]);
                driver.Expect("content: the prefab's own " + owned[i] + " is hidden from its owner", true,
                              part && parts[i] == part.gameObject);
            }
            Transform rig = prefab.transform.Find("FPScamera");
            Camera camera = rig ? rig.GetComponent<Camera>() : null;
            driver.Expect("content: the first-person field of view", 40f, camera ? camera.fieldOfView : 0f);
            driver.ExpectPresent("content: the input controller", prefab.GetComponent<FPSInputController>(), true);
            driver.ExpectPresent("content: the food and water", prefab.GetComponent<CharacterLiving>(), true);
        }
        PlayerManager players = GameRegistry.playerManager;
        driver.ExpectPresent("content: the player manager's network view",
                             players ? players.GetComponent<NetworkView>() : null, true);
        driver.Expect("content: two spawners in the meadow", 2, Object.FindObjectsOfType(typeof(PlayerSpawner)).Length);
        driver.ExpectPresent("content: the spectator camera", Object.FindObjectOfType<SpectatorCamera>(), true);

        TXController pad = Object.FindObjectOfType<TXController>();
        driver.ExpectPresent("content: the meadow's touch controls", pad, true);
        if (!pad)
            yield break;
        TXStick move = pad.sticks != null && pad.sticks.Length == 1 ? pad.sticks[0] : null;
        driver.Expect("content: a dynamic move stick on the left half", "True Horizontal Vertical (x:0.00, y:0.00, width:0.50, height:1.00)",
                      move != null ? move.dynamicMode + " " + move.axisHorzName + " " + move.axisVertName + " " +
                                         move.dynamicRegion
                                   : null);
        driver.Expect("content: the stick keeps the defaults it was not given", 0.5f, move != null ? move.hatMoveScale : 0f);
        string look = "", buttons = "", keys = "";
        foreach (TXZone zone in pad.touchZones)
        {
            if (zone.enableGetAxis)
                look += zone.shape + " " + zone.axisHorzName + " " + zone.axisVertName + " " +
                        zone.regionRect;
            if (zone.enableGetButton)
                buttons += zone.getButtonName + " ";
            if (zone.enableGetKey)
                keys += zone.getKeyCode + " ";
        }
        driver.Expect("content: the look zone on the right half", "SCREEN_REGION Mouse X Mouse Y (x:0.50, y:0.00, width:0.50, height:1.00)", look);
        int pictured = 0, pressable = 0;
        foreach (TXZone zone in pad.touchZones)
        {
            if (!zone.enableGetButton && !zone.enableGetKey)
                continue;
            ++pressable;
            if (zone.releasedImg && zone.pressedImg)
                ++pictured;
        }
        driver.Expect("content: every button of the touch controls is drawn, pressed and released", pressable, pictured);
        driver.Expect("content: the move stick is drawn, base and hat", true,
                      move != null && move.releasedBaseImg && move.releasedHatImg && move.pressedHatImg);
        driver.Expect("content: the buttons", "Fire1 Fire2 Jump ", buttons);
        driver.Expect("content: the keys", "F R E Tab Return Escape ", keys);
        // A desktop plays with its keyboard and mouse: the level's controls
        // stand aside there and answer for no key, axis or button.
        driver.Expect("content: the touch controls are used exactly on a touch device",
                      SystemInfo.deviceType == DeviceType.Handheld, pad.enabled);
        driver.Expect("content: and only then answer for the game's input", pad.enabled, TXInput.ControllerActive());
        Object.Destroy(pad.gameObject);
        yield return null;
    }
}
