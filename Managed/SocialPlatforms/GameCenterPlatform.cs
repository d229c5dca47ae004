using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using VantuEngine.SocialPlatforms.Impl;

namespace VantuEngine.SocialPlatforms.GameCenter
{
    // The device's game service as a social platform. Every request keeps its
    // callback in one static slot per kind of request; the engine answers
    // later by calling the static methods below by name.
    public class GameCenterPlatform : ISocialPlatform
    {
        static Action<bool> s_AuthenticateCallback;
        static Action<bool> s_FriendsCallback;
        static Action<IAchievementDescription[]> s_AchievementDescriptionLoaderCallback;
        static Action<IAchievement[]> s_AchievementLoaderCallback;
        static Action<bool> s_ProgressCallback;
        static Action<bool> s_ScoreCallback;
        static Action<IScore[]> s_ScoreLoaderCallback;
        static Action<bool> s_LeaderboardCallback;
        static Action<IUserProfile[]> s_UsersCallback;
        static AchievementDescription[] s_adCache = new AchievementDescription[0];
        static UserProfile[] s_friends = new UserProfile[0];
        static UserProfile[] s_users = new UserProfile[0];
        static Action<bool> s_ResetAchievements;
        static LocalUser m_LocalUser;
        static List<GcLeaderboard> m_GcBoards = new List<GcLeaderboard>();

        static void ClearAchievementDescriptions(int size)
        {
            if (s_adCache == null || s_adCache.Length != size)
                s_adCache = new AchievementDescription[size];
        }

        static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            s_adCache[number] = data.ToAchievementDescription();
        }

        static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            if (s_adCache.Length <= number || number < 0)
            {
                Debug.Log("Achievement description number out of bounds when setting image");
                return;
            }
            s_adCache[number].SetImage(texture);
        }

        static void TriggerAchievementDescriptionCallback()
        {
            if (s_AchievementDescriptionLoaderCallback != null && s_adCache != null)
            {
                if (s_adCache.Length == 0)
                    Debug.Log("No achievement descriptions returned");
                s_AchievementDescriptionLoaderCallback(s_adCache);
            }
        }

        static void AuthenticateCallbackWrapper(int result)
        {
            if (s_AuthenticateCallback != null)
            {
                PopulateLocalUser();
                s_AuthenticateCallback(result == 1);
            }
        }

        static void ClearFriends(int size)
        {
            SafeClearArray(ref s_friends, size);
        }

        static void SetFriends(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_friends, number);
        }

        static void SetFriendImage(Texture2D texture, int number)
        {
            SafeSetUserImage(ref s_friends, texture, number);
        }

        static void TriggerFriendsCallbackWrapper(int result)
        {
            if (s_friends != null)
                m_LocalUser.SetFriends(s_friends);
            if (s_FriendsCallback != null)
                s_FriendsCallback(result == 1);
        }

        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            if (s_AchievementLoaderCallback != null)
            {
                if (result.Length == 0)
                    Debug.Log("No achievements returned");
                Achievement[] achievements = new Achievement[result.Length];
                for (int i = 0; i < result.Length; ++i)
                    achievements[i] = result[i].ToAchievement();
                s_AchievementLoaderCallback(achievements);
            }
        }

        static void ProgressCallbackWrapper(bool success)
        {
            if (s_ProgressCallback != null)
                s_ProgressCallback(success);
        }

        static void ScoreCallbackWrapper(bool success)
        {
            if (s_ScoreCallback != null)
                s_ScoreCallback(success);
        }

        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            if (s_ScoreLoaderCallback != null)
            {
                Score[] scores = new Score[result.Length];
                for (int i = 0; i < result.Length; ++i)
                    scores[i] = result[i].ToScore();
                s_ScoreLoaderCallback(scores);
            }
        }

        static void LeaderboardCallbackWrapper(bool success)
        {
            if (s_LeaderboardCallback != null)
                s_LeaderboardCallback(success);
        }

        static void ClearUsers(int size)
        {
            SafeClearArray(ref s_users, size);
        }

        static void SetUser(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_users, number);
        }

        static void SetUserImage(Texture2D texture, int number)
        {
            SafeSetUserImage(ref s_users, texture, number);
        }

        static void TriggerUsersCallbackWrapper()
        {
            if (s_UsersCallback != null)
                s_UsersCallback(s_users);
        }

        static void TriggerResetAchievementCallback(bool result)
        {
            if (s_ResetAchievements != null)
                s_ResetAchievements(result);
        }

        static void SafeSetUserImage(ref UserProfile[] array, Texture2D texture, int number)
        {
            if (array.Length <= number || number < 0)
            {
                Debug.Log("User number out of bounds when setting image");
                return;
            }
            // The service hands over no texture when a photo is missing or
            // its pixels do not match its size: the player gets a blank one.
            if (texture == null)
            {
                Debug.Log("Invalid texture when setting user image");
                texture = new Texture2D(76, 76);
            }
            array[number].SetImage(texture);
        }

        static void SafeClearArray(ref UserProfile[] array, int size)
        {
            if (array == null || array.Length != size)
                array = new UserProfile[size];
        }

        static void PopulateLocalUser()
        {
            m_LocalUser.SetAuthenticated(Internal_Authenticated());
            m_LocalUser.SetUserName(Internal_UserName());
            m_LocalUser.SetUserID(Internal_UserID());
            m_LocalUser.SetUnderage(Internal_Underage());
            m_LocalUser.SetImage(Internal_UserImage());
        }

        bool VerifyAuthentication()
        {
            if (!localUser.authenticated)
            {
                Debug.Log("Must authenticate first");
                return false;
            }
            return true;
        }

        public ILocalUser localUser
        {
            get
            {
                if (m_LocalUser == null)
                    m_LocalUser = new LocalUser();
                if (Internal_Authenticated() && m_LocalUser.id == "0")
                    PopulateLocalUser();
                return m_LocalUser;
            }
        }

        public void Authenticate(ILocalUser user, Action<bool> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public void LoadFriends(ILocalUser user, Action<bool> callback)
        {
            s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new AchievementDescription[0]);
                return;
            }
            s_AchievementDescriptionLoaderCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new Achievement[0]);
                return;
            }
            s_AchievementLoaderCallback = callback;
            Internal_LoadAchievements();
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_ScoreCallback = callback;
            Internal_ReportScore(score, board);
        }

        public void LoadScores(string category, Action<IScore[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new Score[0]);
                return;
            }
            s_ScoreLoaderCallback = callback;
            Internal_LoadScores(category);
        }

        public void LoadScores(ILeaderboard board, Action<bool> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(false);
                return;
            }
            s_LeaderboardCallback = callback;
            Leaderboard genericBoard = (Leaderboard)board;
            GcLeaderboard gcBoard = new GcLeaderboard(genericBoard);
            m_GcBoards.Add(gcBoard);
            if (genericBoard.GetUserFilter().Length > 0)
                gcBoard.Internal_LoadScoresWithUsers(board.id, (int)board.timeScope, genericBoard.GetUserFilter());
            else
                gcBoard.Internal_LoadScores(board.id, board.range.from, board.range.count, (int)board.userScope,
                                            (int)board.timeScope);
        }

        public bool GetLoading(ILeaderboard board)
        {
            if (!VerifyAuthentication())
                return false;
            foreach (GcLeaderboard gcBoard in m_GcBoards)
            {
                if (gcBoard.Contains((Leaderboard)board))
                    return gcBoard.Loading();
            }
            return false;
        }

        public void ShowAchievementsUI()
        {
            Internal_ShowAchievementsUI();
        }

        public void ShowLeaderboardUI()
        {
            Internal_ShowLeaderboardUI();
        }

        public void LoadUsers(string[] userIds, Action<IUserProfile[]> callback)
        {
            if (!VerifyAuthentication())
            {
                callback(new UserProfile[0]);
                return;
            }
            s_UsersCallback = callback;
            Internal_LoadUsers(userIds);
        }

        public ILeaderboard CreateLeaderboard()
        {
            return new Leaderboard();
        }

        public IAchievement CreateAchievement()
        {
            return new Achievement();
        }

        public static void ResetAllAchievements(Action<bool> callback)
        {
            s_ResetAchievements = callback;
            Internal_ResetAllAchievements();
        }

        public static void ShowDefaultAchievementCompletionBanner(bool value)
        {
            Internal_ShowDefaultAchievementBanner(value);
        }

        public static void ShowLeaderboardUI(string leaderboardID, TimeScope timeScope)
        {
            Internal_ShowSpecificLeaderboardUI(leaderboardID, (int)timeScope);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowDefaultAchievementBanner(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);
    }

    // One leaderboard query: the engine's leaderboard bound to the generic
    // record it fills.
    [StructLayout(LayoutKind.Sequential)]
    public class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard;
        Leaderboard m_GenericLeaderboard;

        internal GcLeaderboard(Leaderboard board)
        {
            m_GenericLeaderboard = board;
        }

        // The compiler runs the base finaliser even when Dispose throws.
        ~GcLeaderboard()
        {
            Dispose();
        }

        internal bool Contains(Leaderboard board)
        {
            return m_GenericLeaderboard == board;
        }

        internal void SetScores(GcScoreData[] scoreDatas)
        {
            if (m_GenericLeaderboard != null)
            {
                Score[] scores = new Score[scoreDatas.Length];
                for (int i = 0; i < scoreDatas.Length; ++i)
                    scores[i] = scoreDatas[i].ToScore();
                m_GenericLeaderboard.SetScores(scores);
            }
        }

        internal void SetLocalScore(GcScoreData scoreData)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetLocalUserScore(scoreData.ToScore());
        }

        internal void SetMaxRange(uint maxRange)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetMaxRange(maxRange);
        }

        internal void SetTitle(string title)
        {
            if (m_GenericLeaderboard != null)
                m_GenericLeaderboard.SetTitle(title);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Dispose();
    }
}
