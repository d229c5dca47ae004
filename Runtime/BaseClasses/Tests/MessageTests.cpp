/*
 * Checks message handling at three levels: the engine's own message table, tables built from test
 * handlers, and message definitions taken alone. A table hands out ids when it takes in a list of
 * identifiers and writes them back into the identifier objects, which the tests then use as
 * indices. The handler tests keep one order: take in the identifiers, register handlers per class,
 * build, then ask or send. Handlers and the query are plain functions, so they reach the running
 * test through two globals.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"

namespace
{
// The engine's classes have to be initialized before a test looks at its tables.
// BaseClassesMessageTable inherits this set-up and runs it again for its own suite, so a repeated
// call has to be harmless.
class BaseClassesMessages : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
};

TEST_F(BaseClassesMessages, IDsArePositionsInNameOrder)
{
    const MessageHandlerTable& table = GetMessageHandlerTable();
    // A wrong count ends the test here. With 65 messages the ids run from 0 to 64, which is why
    // OnWillRenderObject, the last name in order, is expected at 64.
    ASSERT_EQ(table.GetMessageCount(), 65);
    struct Case
    {
        const MessageIdentifier* message;
        int id;
    };
    // The rows take the first three names, the last one and OnDestroyedComponent, which is kept
    // out of the table and so has id -1 both in its identifier and in the lookup by name.
    const Case cases[] = {
        {&kForceRecreateCollider, 0}, {&kOnAnimatorIK, 1},          {&kOnAnimatorMove, 2},
        {&kOnWillRenderObject, 64},   {&kOnDestroyedComponent, -1},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.message->messageID, c.id) << c.message->messageName;
        EXPECT_EQ(table.MessageNameToID(c.message->messageName), c.id) << c.message->messageName;
    }
    // Each name is compared with the one before it, hence the start at 1. Strictly less also rules
    // out two ids with the same name.
    for (int id = 1; id < table.GetMessageCount(); ++id)
        EXPECT_LT(std::strcmp(table.GetMessageName(id - 1), table.GetMessageName(id)), 0) << id;
    // Differs from OnTriggerEnter only in its first letter, so the lookup has to respect case.
    EXPECT_EQ(table.MessageNameToID("onTriggerEnter"), -1);
}

TEST_F(BaseClassesMessages, DefinitionsCarryTheirParameterAndOptions)
{
    // The expected values are plain numbers rather than the enum constants, so a changed constant
    // shows up as a failure. In these rows a parameter class name goes only with type 100000,
    // which is kIntParameter; OnLevelWasLoaded has that type without a name.
    struct Case
    {
        const MessageIdentifier* message;
        const char* name;
        int parameterType;
        int options;
        const char* parameterClassName;
    };
    const Case cases[] = {
        {&kOnTriggerEnter, "OnTriggerEnter", 56, 1, nullptr},
        {&kOnTriggerStay2D, "OnTriggerStay2D", 53, 1, nullptr},
        {&kOnCollisionEnter, "OnCollisionEnter", 100004, 1, nullptr},
        {&kOnCollisionExit2D, "OnCollisionExit2D", 100007, 1, nullptr},
        {&kOnJointBreak, "OnJointBreak", 100002, 1, nullptr},
        {&kOnTransformChanged, "OnTransformChanged", 100000, 0, nullptr},
        {&kOnParticleCollision, "OnParticleCollision", 1, 1, nullptr},
        {&kOnDidModifyMeshDelete, "OnDidModifyMeshDelete", 43, 0, nullptr},
        {&kOnDestroyedComponent, "OnDestroyedComponent", 0, 2, nullptr},
        {&kOnDidRemoveComponent, "OnDidRemoveComponent", 2, 0, nullptr},
        {&kOnPreCull, "OnPreCull", 0, 5, nullptr},
        {&kOnControllerColliderHit, "OnControllerColliderHit", 100003, 1, nullptr},
        {&kOnAnimatorMoveBuiltin, "OnAnimatorMoveBuiltin", 100006, 0, nullptr},
        {&kOnAnimatorIK, "OnAnimatorIK", 100000, 5, nullptr},
        {&kOnPlayerConnected, "OnPlayerConnected", 100000, 1, "NetworkPlayer"},
        {&kOnDisconnectedFromMasterServer, "OnDisconnectedFromMasterServer", 100000, 1, "NetworkDisconnection"},
        {&kOnFailedToConnect, "OnFailedToConnect", 100000, 1, "NetworkConnectionError"},
        {&kOnMasterServerEvent, "OnMasterServerEvent", 100000, 1, "MasterServerEvent"},
        {&kOnLevelWasLoaded, "OnLevelWasLoaded", 100000, 1, nullptr},
        {&kOnApplicationFocus, "OnApplicationFocus", 100001, 1, nullptr},
        {&kOnTerrainChanged, "OnTerrainChanged", 100000, 1, "TerrainChangedFlags"},
        {&kOnDidVelocityChange, "OnDidVelocityChange", 100005, 4, nullptr},
        {&kOnChangeAudioMixerFloat, "OnChangeAudioMixerFloat", 100008, 0, nullptr},
        {&kOnChangeAudioMixerBypassSingleEffect, "OnChangeAudioMixerBypassSingleEffect", 100009, 0, nullptr},
    };
    const MessageHandlerTable& table = GetMessageHandlerTable();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_STREQ(c.message->messageName, c.name);
        EXPECT_EQ(c.message->parameterType, c.parameterType);
        EXPECT_EQ(c.message->options, c.options);
        if (c.parameterClassName == nullptr)
            EXPECT_EQ(c.message->parameterClassName, nullptr);
        else
            EXPECT_STREQ(c.message->parameterClassName, c.parameterClassName);
        // An id of -1 is no index into the table, so the OnDestroyedComponent row is checked
        // through its identifier alone.
        if (c.message->messageID >= 0)
        {
            EXPECT_EQ(table.GetMessageParameterType(c.message->messageID), c.parameterType);
            EXPECT_EQ(table.GetMessageIdentifier(c.message->messageID).options, c.options);
        }
    }
}

// Points to the running test's m_Handled between SetUp and TearDown. Handler writes through it
// without a null check, so handlers may run only in tests of BaseClassesMessageTable.
std::vector<std::string>* g_Handled = nullptr;
// Each N gives a separate function, so the record tells which registration was reached. Handler<1>
// called for message id 30 with the int 17 would add "1:30:17".
template <int N>
void Handler(Object*, int messageID, MessageData& data)
{
    g_Handled->push_back(std::to_string(N) + ":" + std::to_string(messageID) + ":" +
                         std::to_string(data.GetData<int>()));
}
// The fixture does not reset this, so a test has to set it before it relies on the query.
bool g_QueryAnswer = false;
// The check of parameterType makes a true answer prove one thing more: when a table asks whether a
// message will be handled, it passes data of type 0.
bool Query(Object*, int, MessageData& data)
{
    return g_QueryAnswer && data.parameterType == 0;
}

// A table built from handlers registered the way classes' initialize
// callbacks do, over the engine's classes and messages.
class BaseClassesMessageTable : public BaseClassesMessages
{
protected:
    // Ids have to exist before handlers are registered by message. The list is the one with the
    // engine's messages, numbered by name, so an id from an identifier fits this table and the
    // engine's table alike.
    void SetUp() override
    {
        g_Handled = &m_Handled;
        m_Table.InitializeMessageIdentifiers(GetMessageIdentifierRegistrationList());
    }
    void TearDown() override { g_Handled = nullptr; }

    // Call it after the last Register: it combines the registrations with the class tree, passes
    // handlers down to derived classes and reports wrong parameter types.
    void Build() { m_Registration.Build(GetClassRegistry(), m_Table); }
    // A type of 0 fits a message with any parameter, as the inheritance test shows for
    // OnTriggerEnter. Another value has to equal the type the message declares, or Build leaves
    // the handler out.
    void Register(int classID, const MessageIdentifier& message, MessageHandlerFunction handler, int type)
    {
        m_Registration.RegisterMessageHandler(GetClassRegistry(), classID, message, handler, type);
    }

    std::vector<std::string> m_Handled;
    MessageHandlerTable m_Table{kMemBaseObject};
    MessageHandlerRegistration m_Registration;
};

TEST_F(BaseClassesMessageTable, DerivedClassesInheritTheNearestBaseHandler)
{
    // OnTriggerEnter is registered for the derived class first and for the base second,
    // OnLayersChanged the other way round. The outcome must depend on the distance in the class
    // tree and not on the order of the calls.
    Register(ClassID(Collider), kOnTriggerEnter, Handler<1>, 0);
    Register(ClassID(Component), kOnTriggerEnter, Handler<2>, ClassID(Collider));
    Register(ClassID(Component), kOnLayersChanged, Handler<3>, 0);
    Register(ClassID(MeshCollider), kOnLayersChanged, Handler<4>, 0);
    Build();

    struct Case
    {
        int classID;
        const MessageIdentifier* message;
        bool supported;
        const char* handledBy;
    };
    // BoxCollider finds Handler<1> at Collider before it gets to Component, while Transform has no
    // Collider above it and gets Handler<2>. MeshCollider's own Handler<4> hides Handler<3>, which
    // BoxCollider still inherits. GameObject and Texture2D are not components, and nobody
    // registered for OnTriggerExit.
    const Case cases[] = {
        {ClassID(Collider), &kOnTriggerEnter, true, "1"},
        {ClassID(BoxCollider), &kOnTriggerEnter, true, "1"},
        {ClassID(CharacterController), &kOnTriggerEnter, true, "1"},
        {ClassID(Transform), &kOnTriggerEnter, true, "2"},
        {ClassID(Camera), &kOnTriggerEnter, true, "2"},
        {ClassID(MeshCollider), &kOnLayersChanged, true, "4"},
        {ClassID(BoxCollider), &kOnLayersChanged, true, "3"},
        {ClassID(GameObject), &kOnTriggerEnter, false, nullptr},
        {ClassID(Texture2D), &kOnLayersChanged, false, nullptr},
        {ClassID(Collider), &kOnTriggerExit, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.message->messageName) + " to class " + std::to_string(c.classID));
        EXPECT_EQ(m_Table.HasMessageCallback(c.classID, c.message->messageID), c.supported);
        if (!c.supported)
            continue;
        // Starting from an empty record, the comparison below also proves that exactly one handler
        // ran: a base handler is replaced, not called in addition.
        m_Handled.clear();
        MessageData data;
        // The int is sent even for OnTriggerEnter, which declares type 56. HandleMessage passes
        // the data on without comparing types.
        data.SetData<int>(17, MessageIdentifier::kIntParameter);
        m_Table.HandleMessage(nullptr, c.classID, c.message->messageID, data);
        EXPECT_EQ(m_Handled, std::vector<std::string>{std::string(c.handledBy) + ":" +
                                                      std::to_string(c.message->messageID) + ":17"});
    }
    // Every component class has a forwarder; the table covers all classes.
    EXPECT_EQ(m_Table.GetClassCount(), 301);
    EXPECT_EQ(m_Table.GetMessageCount(), 65);
}

TEST_F(BaseClassesMessageTable, ScriptBehavioursHandleExactlyTheScriptMessagesUnlessTheyHaveTheirOwn)
{
    // One handler stands for the whole set of script messages, and Query decides per object
    // whether such a message would be handled. The handler registered next for OnTransformChanged
    // takes precedence for that message.
    m_Registration.RegisterAllMessagesHandler(ClassID(ScriptBehaviour), Handler<7>, Query);
    Register(ClassID(ScriptBehaviour), kOnTransformChanged, Handler<8>, 0);
    Build();

    const MessageHandlerTable& engine = GetMessageHandlerTable();
    for (int id = 0; id < m_Table.GetMessageCount(); ++id)
    {
        MessageIdentifier message = engine.GetMessageIdentifier(id);
        // OnTransformChanged has options 0, so it is not a script message and is expected only
        // because of its own Handler<8>.
        bool expected =
            (message.options & MessageIdentifier::kSendToScripts) != 0 || id == kOnTransformChanged.messageID;
        EXPECT_EQ(m_Table.HasMessageCallback(ClassID(ScriptBehaviour), id), expected) << message.messageName;
        // Nothing was registered for Behaviour, so what ScriptBehaviour handles must not show up
        // there.
        EXPECT_FALSE(m_Table.HasMessageCallback(ClassID(Behaviour), id)) << message.messageName;
    }

    MessageData data;
    m_Table.HandleMessage(nullptr, ClassID(ScriptBehaviour), kOnApplicationQuit.messageID, data);
    m_Table.HandleMessage(nullptr, ClassID(ScriptBehaviour), kOnTransformChanged.messageID, data);
    // No data was set, so both records end in 0. The outer parentheses keep the macro from
    // splitting its arguments at the comma inside the braces.
    EXPECT_EQ(m_Handled, (std::vector<std::string>{"7:" + std::to_string(kOnApplicationQuit.messageID) + ":0",
                                                   "8:" + std::to_string(kOnTransformChanged.messageID) + ":0"}));

    // The general handler answers through its query; an own handler always will.
    g_QueryAnswer = false;
    EXPECT_FALSE(m_Table.WillHandleMessage(nullptr, ClassID(ScriptBehaviour), kOnApplicationQuit.messageID));
    g_QueryAnswer = true;
    EXPECT_TRUE(m_Table.WillHandleMessage(nullptr, ClassID(ScriptBehaviour), kOnApplicationQuit.messageID));
    // With the query back to false, the true answer for OnTransformChanged cannot come from it.
    g_QueryAnswer = false;
    EXPECT_TRUE(m_Table.WillHandleMessage(nullptr, ClassID(ScriptBehaviour), kOnTransformChanged.messageID));
    EXPECT_FALSE(m_Table.WillHandleMessage(nullptr, ClassID(ScriptBehaviour), kOnLayersChanged.messageID));
}

TEST_F(BaseClassesMessageTable, AHandlerOfAnotherParameterTypeIsReportedAndLeftOut)
{
    Register(ClassID(Collider), kOnTriggerEnter, Handler<1>, MessageIdentifier::kIntParameter);
    // A message kept out of the table has no id: nothing can register for it.
    Register(ClassID(Collider), kOnDestroyedComponent, Handler<2>, 0);
    // Capturing starts after the registrations, so the errors compared below are those of Build,
    // where the types are checked.
    BaseClassesLogCapture capture;
    Build();
    EXPECT_FALSE(m_Table.HasMessageCallback(ClassID(Collider), kOnTriggerEnter.messageID));
    EXPECT_FALSE(m_Table.HasMessageCallback(ClassID(BoxCollider), kOnTriggerEnter.messageID));
    std::vector<std::string> expected;
    // The handler is inherited before its type is checked, so each class derived from Collider
    // reports its own error. The loop ascends by class id because the errors must arrive in that
    // order.
    for (int classID = 0; classID < kClassIDCount; ++classID)
    {
        if (Object::IsDerivedFrom(classID, ClassID(Collider)))
            expected.push_back("The message: OnTriggerEnter in the class with classID: " + std::to_string(classID) +
                               " uses a parameter type that is different from the message's parameter type: "
                               "100000 != 56.");
    }
    EXPECT_EQ(capture.Errors(), expected);
}

TEST(BaseClassesMessageIdentifiers, ConflictingDefinitionsAreReportedAndTheFirstStays)
{
    // The identifiers enter this local list as they are constructed, and the table later writes
    // ids into them. The list therefore comes first and the identifiers stay alive through the
    // checks.
    MessageIdentifierList list;
    MessageIdentifier first("OnLanded", 1, MessageIdentifier::kNoParameter, nullptr, list);
    MessageIdentifier same("OnLanded", 1, MessageIdentifier::kNoParameter, nullptr, list);
    MessageIdentifier otherType("OnLanded", 1, MessageIdentifier::kIntParameter, nullptr, list);
    MessageIdentifier otherTypeAndClass("OnLanded", 1, MessageIdentifier::kIntParameter, "NetworkPlayer", list);
    MessageIdentifier otherOptions("OnLanded", 5, MessageIdentifier::kNoParameter, nullptr, list);
    MessageIdentifier excluded("OnHidden", 2, MessageIdentifier::kNoParameter, nullptr, list);
    // Constructed last but first by name, so it gets id 0 and OnLanded gets 1.
    MessageIdentifier earlier("Arrive", 0, MessageIdentifier::kFloatParameter, nullptr, list);

    MessageHandlerTable table(kMemBaseObject);
    BaseClassesLogCapture capture;
    table.InitializeMessageIdentifiers(list);

    const std::string conflict =
        "There are conflicting definitions of the message: OnLanded. The parameter of one message has to be the same "
        "across all definitions of that message.";
    // Measured against first, otherType differs in its type and otherTypeAndClass in both type and
    // parameter class: three differences, as many as the conflict errors. otherOptions differs
    // only in its options, 5 against 1, and same causes no error.
    EXPECT_EQ(capture.Errors(), (std::vector<std::string>{conflict, conflict, conflict,
                                                          "There are conflicting options of the message: OnLanded"}));
    // The five definitions of OnLanded share one entry and Arrive has the other; OnHidden, with
    // options 2, is left out.
    EXPECT_EQ(table.GetMessageCount(), 2);
    EXPECT_EQ(earlier.messageID, 0);
    // Conflicting definitions receive the shared id too, so sending through any of these objects
    // reaches the same message.
    for (const MessageIdentifier* m : {&first, &same, &otherType, &otherTypeAndClass, &otherOptions})
        EXPECT_EQ(m->messageID, 1);
    EXPECT_EQ(excluded.messageID, -1);
    EXPECT_EQ(table.GetMessageParameterType(1), MessageIdentifier::kNoParameter);
    EXPECT_EQ(table.GetMessageIdentifier(1).options, 1);
    EXPECT_EQ(table.MessageNameToID("OnHidden"), -1);
}
}  // namespace
