// Script code over the social records and the game-centre platform. Each
// entry returns what it saw as text; answers that arrive later are written to
// one event list that the tests read between frames.
using System;
using System.Collections.Generic;
using System.Reflection;
using VantuEngine;
using VantuEngine.SocialPlatforms;
using VantuEngine.SocialPlatforms.GameCenter;
using VantuEngine.SocialPlatforms.Impl;

namespace Fixtures
{
    public static class Social
    {
        static List<string> s_Events = new List<string>();
        static GameCenterPlatform s_Platform = new GameCenterPlatform();
        static Leaderboard s_Board;

        static void Note(string text)
        {
            s_Events.Add(text);
        }

        // The platform's statics back to how the program starts: each test
        // begins with nobody signed in and no callback waiting.
        public static void Reset()
        {
            s_Events.Clear();
            foreach (FieldInfo field in typeof(GameCenterPlatform).GetFields(BindingFlags.NonPublic | BindingFlags.Static))
            {
                if (field.FieldType == typeof(UserProfile[]))
                    field.SetValue(null, new UserProfile[0]);
                else if (field.FieldType == typeof(AchievementDescription[]))
                    field.SetValue(null, new AchievementDescription[0]);
                else if (field.FieldType == typeof(List<GcLeaderboard>))
                    field.SetValue(null, new List<GcLeaderboard>());
                else
                    field.SetValue(null, null);
            }
        }

        public static string Events()
        {
            string text = String.Join("|", s_Events.ToArray());
            s_Events.Clear();
            return text;
        }

        static GcScoreData ScoreData(int low, int high, int date)
        {
            GcScoreData data = new GcScoreData();
            data.m_Category = "lap";
            data.m_ValueLow = low;
            data.m_ValueHigh = high;
            data.m_Date = date;
            data.m_FormattedValue = "fast";
            data.m_PlayerID = "P7";
            data.m_Rank = 3;
            return data;
        }

        public static string RecordTexts()
        {
            DateTime epoch = new DateTime(1970, 1, 1, 0, 0, 0);
            GcAchievementData achievement = new GcAchievementData();
            achievement.m_Identifier = "first.step";
            achievement.m_PercentCompleted = 12.5;
            achievement.m_Completed = 1;
            achievement.m_Hidden = 0;
            achievement.m_LastReportedDate = 0;
            GcUserProfileData friend = new GcUserProfileData();
            friend.userName = "Ana";
            friend.userID = "A1";
            friend.isFriend = 1;
            GcUserProfileData stranger = friend;
            stranger.isFriend = 2;
            Score made = new Score("lap", 5L);
            return String.Join("\n", new string[] {
                new UserProfile().ToString(),
                friend.ToUserProfile().ToString(),
                stranger.ToUserProfile().ToString(),
                new Achievement().ToString(),
                (achievement.ToAchievement().lastReportedDate == epoch).ToString(),
                new AchievementDescription("gem", "Gem", null, "got", "not yet", true, 15).ToString(),
                ScoreData(unchecked((int)0x80000001), 0, 0).ToScore().value.ToString(),
                ScoreData(0, 1, 0).ToScore().value.ToString(),
                ScoreData(-1, -1, 0).ToScore().value.ToString(),
                (ScoreData(7, 0, 86400).ToScore().date == epoch.AddDays(1)).ToString(),
                new Score("lap", 42L, "P7", epoch, "42 pts", 2).ToString().Replace(epoch.ToString(), "<date>"),
                made.rank + " " + made.userID + " [" + made.formattedValue + "]",
                new Leaderboard().ToString(),
                new LocalUser().friends.GetType().Name + " " + new LocalUser().authenticated,
            });
        }

        public static string AddToArrayBounds()
        {
            GcUserProfileData data = new GcUserProfileData();
            data.userName = "Ana";
            data.userID = "A1";
            UserProfile[] array = new UserProfile[2];
            data.AddToArray(ref array, 2);
            data.AddToArray(ref array, -1);
            bool untouched = array[0] == null && array[1] == null;
            data.AddToArray(ref array, 1);
            return untouched + " " + (array[1] != null ? array[1].userName : "null");
        }

        static string Describe<T>(T[] items)
        {
            return items.GetType().GetElementType().Name + "[" + items.Length + "]";
        }

        // Every request that needs a signed-in player, before sign-in.
        public static string BeforeSignIn()
        {
            List<string> seen = new List<string>();
            s_Platform.LoadAchievements(a => seen.Add(Describe(a)));
            s_Platform.LoadAchievementDescriptions(a => seen.Add(Describe(a)));
            s_Platform.LoadScores("lap", a => seen.Add(Describe(a)));
            s_Platform.LoadUsers(new string[] { "A1" }, a => seen.Add(Describe(a)));
            s_Platform.ReportProgress("gem", 50.0, b => seen.Add(b.ToString()));
            s_Platform.ReportScore(10L, "lap", b => seen.Add(b.ToString()));
            s_Platform.LoadScores(new Leaderboard(), b => seen.Add(b.ToString()));
            seen.Add(s_Platform.GetLoading(new Leaderboard()).ToString());
            string nullCallback;
            try
            {
                s_Platform.ReportScore(1L, "lap", null);
                nullCallback = "no exception";
            }
            catch (Exception e)
            {
                nullCallback = e.GetType().Name;
            }
            seen.Add(nullCallback);
            return String.Join(" ", seen.ToArray());
        }

        public static string SignIn()
        {
            ILocalUser user = s_Platform.localUser;
            bool before = user.authenticated;
            s_Platform.Authenticate(user, ok => Note("signed in " + ok + " " + s_Platform.localUser.authenticated));
            return before.ToString();
        }

        public static string LocalUserText()
        {
            ILocalUser user = s_Platform.localUser;
            return user.ToString() + " underage " + user.underage + " image " + (user.image != null);
        }

        public static Texture2D LocalUserImage()
        {
            return s_Platform.localUser.image;
        }

        public static void LoadFriends()
        {
            s_Platform.LoadFriends(s_Platform.localUser, ok => {
                List<string> names = new List<string>();
                foreach (IUserProfile friend in s_Platform.localUser.friends)
                    names.Add(friend.userName + (friend.image != null ? "+img" : "-img"));
                Note("friends " + ok + " " + String.Join(",", names.ToArray()));
            });
        }

        // Without a callback: the friends still reach the local user.
        public static void LoadFriendsQuietly()
        {
            s_Platform.LoadFriends(s_Platform.localUser, null);
        }

        public static string FriendNames()
        {
            List<string> names = new List<string>();
            foreach (IUserProfile friend in s_Platform.localUser.friends)
                names.Add(friend.userName);
            return String.Join(",", names.ToArray());
        }

        public static void ShowAchievements()
        {
            s_Platform.ShowAchievementsUI();
        }

        public static Texture2D FriendImage(int index)
        {
            return s_Platform.localUser.friends[index].image;
        }

        public static void LoadUsers()
        {
            s_Platform.LoadUsers(new string[] { "B2", null, "C3" }, users => {
                List<string> names = new List<string>();
                foreach (IUserProfile user in users)
                    names.Add(user.ToString());
                Note("users " + String.Join(",", names.ToArray()));
            });
        }

        public static void LoadAchievements()
        {
            s_Platform.LoadAchievements(items => {
                List<string> texts = new List<string>();
                foreach (IAchievement item in items)
                    texts.Add(item.id + "=" + item.percentCompleted + (item.completed ? "!" : ""));
                Note("achievements " + Describe(items) + " " + String.Join(",", texts.ToArray()));
            });
        }

        public static void LoadDescriptions()
        {
            s_Platform.LoadAchievementDescriptions(items => {
                List<string> texts = new List<string>();
                foreach (IAchievementDescription item in items)
                    texts.Add(item.ToString() + (item.image != null ? " +img" : " -img"));
                Note("descriptions " + String.Join(",", texts.ToArray()));
            });
        }

        public static void ReportScoresTwice()
        {
            s_Platform.ReportScore(1L, "lap", ok => Note("first " + ok));
            s_Platform.ReportScore(2L, "lap", ok => Note("second " + ok));
        }

        public static void ReportProgress(int progress)
        {
            s_Platform.ReportProgress("gem", progress, ok => Note("progress " + progress + " " + ok));
        }

        public static void LoadBestScore()
        {
            s_Platform.LoadScores("lap", scores => Note("best " + Describe(scores) +
                                                         (scores.Length > 0 ? " " + scores[0].value : "")));
        }

        public static string LoadBoard(int withFilter)
        {
            s_Board = (Leaderboard)s_Platform.CreateLeaderboard();
            s_Board.id = "lap";
            s_Board.range = new VantuEngine.SocialPlatforms.Range(5, 3);
            if (withFilter != 0)
            {
                s_Board.SetUserFilter(new string[] { "A1", "B2" });
                s_Board.timeScope = TimeScope.Week;
            }
            s_Platform.LoadScores(s_Board, ok => Note("board " + ok + " " + s_Board.ToString() + " local " +
                                                       s_Board.localUserScore.value));
            return s_Platform.GetLoading(s_Board) + " " + s_Platform.GetLoading(new Leaderboard());
        }

        public static string BoardLoading()
        {
            return s_Platform.GetLoading(s_Board).ToString();
        }

        public static void ResetAchievements()
        {
            GameCenterPlatform.ResetAllAchievements(ok => Note("reset " + ok));
        }

        static void CallAnswer(string name, params object[] arguments)
        {
            MethodInfo method = typeof(GameCenterPlatform).GetMethod(name, BindingFlags.NonPublic | BindingFlags.Static);
            try
            {
                method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                Note(name + " " + e.InnerException.GetType().Name);
            }
        }

        // Answers with indices outside the caches, as a faulty service would
        // send them.
        public static string BadIndices()
        {
            GcUserProfileData data = new GcUserProfileData();
            data.userName = "Ana";
            data.userID = "A1";
            data.isFriend = 1;
            CallAnswer("ClearFriends", 1);
            CallAnswer("SetFriends", data, 0);
            FieldInfo friendsField = typeof(GameCenterPlatform).GetField("s_friends", BindingFlags.NonPublic | BindingFlags.Static);
            UserProfile[] before = (UserProfile[])friendsField.GetValue(null);
            CallAnswer("ClearFriends", 1);
            bool kept = object.ReferenceEquals(before, friendsField.GetValue(null)) && before[0] != null;
            CallAnswer("ClearFriends", 2);
            UserProfile[] after = (UserProfile[])friendsField.GetValue(null);
            bool fresh = after.Length == 2 && after[0] == null;
            CallAnswer("SetFriends", data, 0);
            Texture2D image = after[0].image;
            CallAnswer("SetFriendImage", new Texture2D(4, 4), -1);
            CallAnswer("SetFriendImage", new Texture2D(4, 4), 2);
            bool unchanged = object.ReferenceEquals(image, after[0].image);
            CallAnswer("ClearAchievementDescriptions", 1);
            CallAnswer("SetAchievementDescriptionImage", new Texture2D(4, 4), 1);
            GcAchievementDescriptionData description = new GcAchievementDescriptionData();
            description.m_Identifier = "gem";
            CallAnswer("SetAchievementDescription", description, 1);
            CallAnswer("ClearAchievementDescriptions", 0);
            s_Platform.LoadAchievementDescriptions(items => Note("descriptions " + items.Length));
            return kept + " " + fresh + " " + unchanged;
        }

        static object PlatformStatic(string name)
        {
            return typeof(GameCenterPlatform).GetField(name, BindingFlags.NonPublic | BindingFlags.Static).GetValue(null);
        }

        static void SetPlatformStatic(string name, object value)
        {
            typeof(GameCenterPlatform).GetField(name, BindingFlags.NonPublic | BindingFlags.Static).SetValue(null, value);
        }

        static string ImageText(Texture2D image)
        {
            return image != null ? image.width.ToString() : "-";
        }

        public static string UserQueries()
        {
            ILocalUser user = s_Platform.localUser;
            return "[" + user.userName + "] [" + user.id + "] " + user.authenticated + " " + user.underage;
        }

        public static void LoadUserIds(string[] ids)
        {
            s_Platform.LoadUsers(ids, users => {
                List<string> names = new List<string>();
                foreach (IUserProfile u in users)
                    names.Add(u.userName + ":" + ImageText(u.image));
                Note("users " + users.Length + " " + String.Join(",", names.ToArray()));
            });
        }

        // The users the platform holds right now, with their photos' widths.
        public static string UserSlots()
        {
            UserProfile[] users = (UserProfile[])PlatformStatic("s_users");
            List<string> slots = new List<string>();
            foreach (UserProfile u in users)
                slots.Add(u == null ? "null" : u.userName + ":" + ImageText(u.image));
            return users.Length + " " + String.Join(",", slots.ToArray());
        }

        public static void LoadFriendsNoting()
        {
            s_Platform.LoadFriends(s_Platform.localUser, ok => Note("friends " + ok + " " + s_Platform.localUser.friends.Length));
        }

        // Two callbacks set straight into the platform's slots; the score
        // answer starts a request that queues from inside it.
        public static void ArmScoreAndProgress()
        {
            SetPlatformStatic("s_ScoreCallback", (Action<bool>)(ok => {
                Note("score " + ok);
                s_Platform.LoadUsers(new string[0], u => Note("users " + u.Length));
            }));
            SetPlatformStatic("s_ProgressCallback", (Action<bool>)(ok => Note("progress " + ok)));
        }

        public static void ReportProgressOf(string id, int progress)
        {
            s_Platform.ReportProgress(id, progress, ok => Note("progress " + ok));
        }

        public static void ReportBigScore()
        {
            s_Platform.ReportScore(4294967301L, "lap", ok => Note("score " + ok));
        }

        public static void ShowLeaderboards()
        {
            s_Platform.ShowLeaderboardUI();
        }

        public static void ShowOneLeaderboard()
        {
            GameCenterPlatform.ShowLeaderboardUI("lap", TimeScope.Week);
        }

        // The last query's disposal, twice, and what its loading flag says after.
        public static string DisposeTwice()
        {
            List<GcLeaderboard> boards = (List<GcLeaderboard>)PlatformStatic("m_GcBoards");
            GcLeaderboard board = boards[boards.Count - 1];
            MethodInfo loading = typeof(GcLeaderboard).GetMethod("Loading", BindingFlags.NonPublic | BindingFlags.Instance);
            bool before = (bool)loading.Invoke(board, null);
            board.Dispose();
            board.Dispose();
            return before + " " + (bool)loading.Invoke(board, null);
        }
    }
}
