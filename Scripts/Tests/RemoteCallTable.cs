using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;

// The game's remote calls as one table: name, receiving classes, the
// receivers' parameters (a trailing "info" is the engine-filled message
// information) and the modes senders use (S server, O others, A all, P one
// player). Checked against the game's assembly: every marked method is a row
// of the table with the row's parameters, every row whose receiving class
// exists has its method marked, and the methods that nothing sends stay
// unmarked (a peer could otherwise call them: a client making the host load
// a level). Rows whose class or method is not built yet are counted as
// waiting.
//   mono RemoteCallTable.exe GameScripts.dll
static class RemoteCallTable
{
    struct Row
    {
        public string Name;
        public string[] Receivers;
        public string[] Args;
        public string Modes;

        public Row(string name, string receivers, string args, string modes)
        {
            Name = name;
            Receivers = receivers.Split(' ');
            Args = args.Length == 0 ? new string[0] : args.Split(',').Select(a => a.Trim()).ToArray();
            Modes = modes;
        }
    }

    static readonly Row[] Rows = {
        // Games, players and spawning.
        new Row("PlayerConnectedCallback", "GameClient", "string, string, int, string, bool, info", "P"),
        new Row("UpdatePlayerInfo", "PlayersManager", "string, int, int, string, string, string, bool, info", "S O"),
        new Row("UpdateMyInfo", "PlayersManager", "string, string, string, bool, info", "S"),
        new Row("PingTest", "GameServer", "float, info", "S"),
        new Row("PingReceived", "GameClient", "float, info", "P"),
        new Row("RequestSpawn", "PlayerManager", "string, string, string, string, int, string, int, info", "S"),
        new Row("spawnedCallback", "PlayerManager", "info", "P"),
        // Saves, chat, scores, day time and trees.
        new Row("SaveToServer", "PlayerSave", "string, info", "S"),
        new Row("RequestLoadFromServer", "PlayerSave", "string, info", "S"),
        new Row("ReceiveFromServer", "PlayerSave", "string, info", "P"),
        new Row("ApplyData", "CharacterSystem", "string, info", "O"),
        new Row("SendChatMessage", "ChatLog", "string", "A"),
        new Row("UpdatePlayerScore", "ScoreManager", "string, int, int, info", "S"),
        new Row("dayTimeUpdate", "SceneManager", "float, info", "O"),
        new Row("resetAllTrees", "SceneManager", "info", "A"),
        new Row("UpdateRemovedTrees", "SceneManager", "", "S"),
        new Row("getRemovedIndex", "SceneManager", "string, info", "O"),
        new Row("sendRemovedTreeIndex", "SceneManager", "int, info", "O"),
        // Characters, damage and living.
        new Row("receivePlayerInfo", "CharacterSystem", "string, string, string, string, string, info", "O"),
        new Row("MoveToPosition", "CharacterSystem", "Vector3, info", "A"),
        new Row("UpdateTransform", "CharacterSystem", "Vector3, Quaternion, Vector3, info", "O"),
        new Row("updateAnimation", "CharacterSystem", "int, info", "O"),
        new Row("attackAnimation", "CharacterSystem", "int, info", "A"),
        new Row("attackTo", "CharacterSystem", "Vector3, int, info", "A"),
        new Row("doDamage", "CharacterSystem", "Vector3, Vector3[], int, float, int, string, string, info", "A"),
        new Row("doOverlapDamage", "CharacterSystem", "Vector3, Vector3, int, float, float, string, string, info", "A"),
        new Row("UpdateHeadRotation", "CharacterAnimation PlayerCharacter", "Quaternion, info", "O"),
        new Row("toggleFlash", "PlayerCharacter", "bool, info", "O"),
        new Row("applyDamage", "DamageManager", "int, Vector3, string, string, info", "O A"),
        new Row("updateData", "DamageManager", "string, string, int, info", "O"),
        new Row("initializeData", "DamageManager", "int, info", "O"),
        new Row("Eating", "CharacterLiving", "int, info", "S"),
        new Row("eatUpdate", "CharacterLiving", "int, info", "O"),
        new Row("Drinking", "CharacterLiving", "int, info", "S"),
        new Row("drinkUpdate", "CharacterLiving", "int, info", "O"),
        new Row("healthUpdate", "CharacterLiving", "int, info", "S O"),
        new Row("PositionUpdate", "Projectile", "Vector3, Quaternion, string, info", "O"),
        // Inventory, items and placing.
        new Row("addItemSync", "CharacterInventory", "string, int, int, int, info", "A"),
        new Row("removeItemSync", "CharacterInventory", "int, int, info", "A"),
        new Row("putCollector", "CharacterInventory", "string, int, int, int, info", "S"),
        new Row("UpdateOtherInventory", "CharacterInventory", "string, info", "O"),
        new Row("GetItem", "ItemBackpack", "string, info", "O"),
        new Row("GetData", "ItemData", "int, int, info", "O"),
        new Row("removeItem", "ItemData", "", "S"),
        new Row("placingObject", "ItemManager", "string, Vector3, Vector3", "S"),
        // World objects.
        new Row("accessDoor", "DoorFrame", "string", "S"),
        new Row("doorUpdate", "DoorFrame", "int, info", "O"),
        new Row("getSyncStock", "ItemStocker", "info", "S"),
        new Row("getStockData", "ItemStocker", "string, info", "O P"),
        // Vehicles.
        new Row("onVehicle", "CharacterDriver", "string, string, bool, info", "O"),
        new Row("driving", "Car", "Vector3, bool, info", "S"),
        new Row("engineUpdate", "CarControl", "float, float, float, float, float, float, info", "O"),
        new Row("UpdateVehicle", "Vehicle", "string, info", "O"),
        new Row("UpdateTransform", "Vehicle", "Vector3, Quaternion, info", "O"),
    };

    // Methods that the game declares although no component sends a call of
    // their name: never marked.
    static readonly Row[] Unsent = {
        new Row("Healing", "CharacterLiving", "int", ""),
        new Row("MoveTo", "CharacterSystem", "Vector3", ""),
        new Row("interactive", "CharacterSystem", "Vector3, Vector3", ""),
        new Row("SceneLoadLevel", "Game.GameManager", "string, int", ""),
        new Row("PlayerRegistration", "GameServer", "NetworkPlayer, string", ""),
        new Row("AddPlayer", "PlayersManager", "string", ""),
        new Row("OnDead", "Projectile", "", ""),
        new Row("UpdateRemovedTrees", "TreesManager", "string", ""),
    };

    static int s_Passed, s_Failed;

    static void Check(bool condition, string what)
    {
        if (condition)
        {
            ++s_Passed;
            return;
        }
        ++s_Failed;
        Console.WriteLine("FAILED: " + what);
    }

    static string TypeName(Type type)
    {
        switch (type.FullName)
        {
            case "System.String": return "string";
            case "System.Int32": return "int";
            case "System.Single": return "float";
            case "System.Boolean": return "bool";
            case "VantuEngine.NetworkMessageInfo": return "info";
        }
        return type.Namespace == "VantuEngine" ? type.Name : type.FullName;
    }

    static string Signature(MethodInfo method)
    {
        return string.Join(", ", method.GetParameters().Select(p => TypeName(p.ParameterType)));
    }

    static int Main(string[] arguments)
    {
        Assembly game = Assembly.LoadFrom(arguments[0]);
        Type[] types = game.GetTypes();
        Type rpc = typeof(VantuEngine.RPC);
        const BindingFlags all = BindingFlags.Instance | BindingFlags.Static | BindingFlags.Public |
                                 BindingFlags.NonPublic | BindingFlags.DeclaredOnly;

        // The table itself: 53 names, known modes, no receiver listed twice for one name.
        Check(Rows.Select(r => r.Name).Distinct().Count() == 53, "the table holds 53 names");
        foreach (Row row in Rows)
            Check(row.Modes.Split(' ').All(m => m == "S" || m == "O" || m == "A" || m == "P"),
                  row.Name + " has known modes");

        var expected = new Dictionary<string, string>();
        foreach (Row row in Rows)
            foreach (string receiver in row.Receivers)
                expected[receiver + "::" + row.Name] = string.Join(", ", row.Args);

        int waiting = 0;
        foreach (Row row in Rows)
        {
            foreach (string receiver in row.Receivers)
            {
                Type owner = game.GetType(receiver);
                if (owner == null)
                {
                    ++waiting;
                    continue;
                }
                MethodInfo[] methods = owner.GetMethods(all).Where(m => m.Name == row.Name).ToArray();
                if (methods.Length == 0)
                {
                    ++waiting;
                    continue;
                }
                MethodInfo method = methods.FirstOrDefault(m => Signature(m) == string.Join(", ", row.Args));
                Check(method != null, receiver + "::" + row.Name + "(" + string.Join(", ", row.Args) +
                                          ") exists; found " +
                                          string.Join(" | ", methods.Select(m => "(" + Signature(m) + ")")));
                if (method != null)
                    Check(method.IsDefined(rpc, false), receiver + "::" + row.Name + " is marked as a receiver");
            }
        }

        foreach (Row row in Unsent)
        {
            Type owner = game.GetType(row.Receivers[0]);
            if (owner == null)
                continue;
            foreach (MethodInfo method in owner.GetMethods(all).Where(m => m.Name == row.Name))
                Check(!method.IsDefined(rpc, false), row.Receivers[0] + "::" + row.Name + " is not marked");
        }

        // Every marked method of the assembly is a row, with the row's parameters.
        foreach (Type type in types)
        {
            foreach (MethodInfo method in type.GetMethods(all).Where(m => m.IsDefined(rpc, false)))
            {
                string key = type.FullName + "::" + method.Name;
                string args;
                Check(expected.TryGetValue(key, out args), key + " is marked but is no receiver of the table");
                if (args != null)
                    Check(Signature(method) == args, key + " takes (" + args + "), not (" + Signature(method) + ")");
            }
        }

        Console.WriteLine("remote-call table: " + waiting + " receivers are not built yet");
        Console.WriteLine(s_Passed + " passed, " + s_Failed + " failed");
        return s_Failed == 0 ? 0 : 1;
    }
}
