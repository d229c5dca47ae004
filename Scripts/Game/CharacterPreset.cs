using VantuEngine;

// One selectable character kind: the prefab created and its picture.
[System.Serializable]
public class CharacterPreset
{
    public CharacterSystem CharacterPrefab;
    public Texture2D Icon;
}
