/*
 * Tests the input manager from its default axes through per-frame evaluation to its stored form.
 * The evaluation tests feed key events, joystick values or mouse deltas into a manager, update the
 * axes directly or through StepInput, and ask for axis and button values; FinishInputFrame then
 * ends the frame and drops the went-down and went-up states. The storage tests write a manager to
 * bytes and read those into a new manager through three transfer kinds. Managers made by the
 * fixture go into one list and are destroyed together after the test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Serialize/SafeReadTransfer.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestWriter.h"
#include "Runtime/Serialize/TransferOptions.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Serialize/TypeTreeTransfer.h"

namespace
{
// Indices into the default axes.
enum
{
    // Axis names repeat in the default list ("Horizontal" is at 0 and at 9), so a name cannot
    // single out one axis. These indices have to follow the order checked in the default axes
    // test.
    kHorizontalKeys = 0,
    kVerticalKeys = 1,
    kFire1Keys = 2,
    kJump = 5,
    kMouseX = 6,
    kMouseScroll = 8,
    kHorizontalJoystick = 9,
    kVerticalJoystick = 10,
    kDefaultAxisCount = 18,
};

const int kRight = 275, kLeft = 276, kSpace = 32, kLeftCtrl = 306;

// Stored data as the stream kinds lay it out.
class StoredBytes
{
public:
    StoredBytes& Int(int32_t value) { return Raw(&value, 4); }
    StoredBytes& Float(float value) { return Raw(&value, 4); }
    StoredBytes& Byte(uint8_t value) { return Raw(&value, 1); }
    // A text is its length, its characters and zero bytes up to a multiple of 4: "space" takes 4 +
    // 5 + 3 = 12 bytes, an empty text just the 4 of its length.
    StoredBytes& Text(const std::string& text)
    {
        Int((int32_t)text.size());
        Raw(text.data(), text.size());
        return Pad();
    }
    // Alignment counts from the start of the whole buffer, not from the last value, so a value
    // appended unaligned shifts the padding of what follows.
    StoredBytes& Pad()
    {
        while (m_Bytes.size() % 4 != 0)
            m_Bytes.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    StoredBytes& Raw(const void* data, size_t size)
    {
        const uint8_t* b = (const uint8_t*)data;
        m_Bytes.insert(m_Bytes.end(), b, b + size);
        return *this;
    }
    std::vector<uint8_t> m_Bytes;
};

class InputManagerTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { EnsureEngineClassesInitialized(); }
    void SetUp() override { m_Input = Make(); }
    // Managers from Make, including those that Read returns, belong to the fixture. A test must
    // not destroy one itself, or it would be destroyed twice.
    void TearDown() override
    {
        for (InputManager* made : m_Made)
            DestroySingleObject(made);
    }
    InputManager* Make()
    {
        m_Made.push_back(MakeLiveObject<InputManager>());
        return m_Made.back();
    }
    // Take the reference after resizing or extending the axis list and do not hold it across such
    // a change.
    InputAxis& Axis(int index) { return m_Input->GetAxes().at(index); }

    enum ReadKind
    {
        kStream,
        kSwapped,
        kSafe,
    };
    // Reads the bytes into a new manager, so nothing of m_Input can hide a value that was not
    // read. The stored tree matters for kSafe alone; when it is null, the new manager's own tree
    // describes the data.
    InputManager* Read(ReadKind kind, const std::vector<uint8_t>& bytes, const TypeTree* stored = nullptr)
    {
        InputManager* read = Make();
        std::vector<uint8_t> source = bytes;
        TypeTree own;
        GenerateTypeTree(*read, own, 0);
        // Swapping needs the field sizes, which is why the tree is generated first. It works on
        // the local copy, so a caller can pass the same bytes again for another kind.
        if (kind == kSwapped)
            SwapObjectBytesForTests(own, source);
        SerializeTestBytes blocks(source, 16);
        if (kind == kStream)
        {
            StreamReadTransfer transfer(0, kMemTempAlloc);
            transfer.GetCachedReader().Init(blocks.Cacher(), 0, source.size());
            read->VirtualTransferStreamRead(transfer);
            transfer.GetCachedReader().End();
        }
        else if (kind == kSwapped)
        {
            SwappedReadTransfer transfer(TransferOption::SwapBytes, kMemTempAlloc);
            transfer.GetCachedReader().Init(blocks.Cacher(), 0, source.size());
            read->VirtualTransferSwappedRead(transfer);
            transfer.GetCachedReader().End();
        }
        else
        {
            // The safe read is guided by a tree that describes the stored data. That makes it the
            // kind that can be shown an older version number while the bytes stay the same.
            SafeReadTransfer transfer((stored != nullptr ? *stored : own).Root(), 0, source.size(), 0, kMemTempAlloc);
            transfer.GetCachedReader().Init(blocks.Cacher(), 0, source.size());
            read->VirtualTransferSafeRead(transfer);
            transfer.GetCachedReader().End();
        }
        return read;
    }

    InputManager* m_Input = nullptr;
    std::vector<InputManager*> m_Made;
};

std::vector<std::string> AxisNames(const InputManager& input)
{
    std::vector<std::string> names;
    for (const InputAxis& axis : input.GetAxes())
        names.push_back(axis.m_Name);
    return names;
}
}  // namespace

TEST_F(InputManagerTest, DefaultAxesInOrderWithTheirKindsSettings)
{
    EXPECT_EQ(AxisNames(*m_Input),
              (std::vector<std::string>{"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X",
                                        "Mouse Y", "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2",
                                        "Fire3", "Jump", "Submit", "Submit", "Cancel"}));
    // In the rows, type is 0 for key axes, 1 for the mouse and 2 for joysticks, and a button code
    // of 0 means that no key is assigned. Key axes use gravity and sensitivity as speeds, while
    // the wheel and joystick rows have no gravity.
    struct Case
    {
        int index;
        int positive, negative, altPositive, altNegative;
        int type, axis;
        float gravity, dead, sensitivity;
        bool snap, invert;
    } cases[] = {
        {kHorizontalKeys, kRight, kLeft, 100, 97, 0, 0, 3.0f, 0.001f, 3.0f, true, false},
        {kVerticalKeys, 273, 274, 119, 115, 0, 0, 3.0f, 0.001f, 3.0f, true, false},
        {kFire1Keys, kLeftCtrl, 0, 323, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
        {4, 310, 0, 325, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
        {kJump, kSpace, 0, 0, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
        {kMouseScroll, 0, 0, 0, 0, 1, 2, 0.0f, 0.0f, 0.1f, false, false},
        {kVerticalJoystick, 0, 0, 0, 0, 2, 1, 0.0f, 0.19f, 1.0f, false, true},
        {14, 333, 0, 0, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
        {16, 271, 0, kSpace, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
        {17, 27, 0, 331, 0, 0, 0, 1000.0f, 0.001f, 1000.0f, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.index);
        const InputAxis& axis = Axis(c.index);
        EXPECT_EQ(axis.positiveButton, c.positive);
        EXPECT_EQ(axis.negativeButton, c.negative);
        EXPECT_EQ(axis.altPositiveButton, c.altPositive);
        EXPECT_EQ(axis.altNegativeButton, c.altNegative);
        EXPECT_EQ(axis.type, c.type);
        EXPECT_EQ(axis.axis, c.axis);
        EXPECT_EQ(axis.joyNum, 0);
        EXPECT_FLOAT_EQ(axis.gravity, c.gravity);
        EXPECT_FLOAT_EQ(axis.dead, c.dead);
        EXPECT_FLOAT_EQ(axis.sensitivity, c.sensitivity);
        EXPECT_EQ(axis.snap, c.snap);
        EXPECT_EQ(axis.invert, c.invert);
        EXPECT_EQ(axis.descriptiveName, "");
    }
}

TEST_F(InputManagerTest, AxisArithmetic)
{
    // NaN marks "keep the default", because 0 is a usable dead zone: the scroll wheel axis has it.
    // NaN is unequal even to itself, so the loop has to test it with isnan.
    const float kNone = NAN;
    // Keys move the value by sensitivity * dt: 3 * 0.02 over 5 steps gives 0.3, and the result
    // stops at 1. Gravity pulls a released axis towards 0: 0.2 - 3 / 30 = 0.1. Without snap both
    // act while the value has the wrong sign: -0.5 + 0.2 + 0.2 = -0.1. With snap the first step
    // only returns to 0. Opposite keys cancel in the raw value and hold the value where it is,
    // without gravity.
    struct Case
    {
        const char* what;
        int index;
        float start;
        std::vector<int> keys;
        // Outside the dead zone the rest is rescaled to 0 .. 1: (0.595 - 0.19) / (1 - 0.19) = 0.5,
        // with the sign put back and the result limited to 1. A dead zone of 1 would make that
        // divisor 0, so the rows expect full deflection at 1 and nothing at 0.99.
        float joystick;  // row 0 at the axis's number
        float dead;      // kNone keeps the default
        // Mouse movement is multiplied by sensitivity but not by dt: 4 * 0.1 = 0.4. The raw value
        // stays 4.
        float mouseX, scrollY;
        // Several steps show what accumulates and what does not: key movement adds up, while the
        // inverted joystick still reads -0.5 after three steps and does not flip back and forth.
        int steps;
        float dt;
        float value, rawValue;
    } cases[] = {
        {"right for 0.1 s", kHorizontalKeys, 0.0f, {kRight}, 0, kNone, 0, 0, 5, 0.02f, 0.3f, 1.0f},
        {"left for 0.1 s", kHorizontalKeys, 0.0f, {kLeft}, 0, kNone, 0, 0, 5, 0.02f, -0.3f, -1.0f},
        {"alt key d", kHorizontalKeys, 0.0f, {100}, 0, kNone, 0, 0, 1, 0.1f, 0.3f, 1.0f},
        {"held long stops at 1", kHorizontalKeys, 0.9f, {kRight}, 0, kNone, 0, 0, 1, 1.0f, 1.0f, 1.0f},
        {"both directions", kHorizontalKeys, 0.25f, {kRight, kLeft}, 0, kNone, 0, 0, 3, 0.1f, 0.25f, 0.0f},
        {"snap from -0.5", kHorizontalKeys, -0.5f, {kRight}, 0, kNone, 0, 0, 1, 0.02f, 0.0f, 1.0f},
        {"snap from 0.5", kHorizontalKeys, 0.5f, {kLeft}, 0, kNone, 0, 0, 1, 0.02f, 0.0f, -1.0f},
        // Without snap the press moves on and gravity helps while below 0.
        {"no snap, below 0", kFire1Keys, -0.5f, {kLeftCtrl}, 0, kNone, 0, 0, 1, 0.0002f, -0.1f, 1.0f},
        {"gravity to 0 in 1/15 s", kHorizontalKeys, 0.2f, {}, 0, kNone, 0, 0, 1, 1.0f / 15.0f, 0.0f, 0.0f},
        {"gravity halfway", kHorizontalKeys, 0.2f, {}, 0, kNone, 0, 0, 1, 1.0f / 30.0f, 0.1f, 0.0f},
        {"gravity never passes 0", kHorizontalKeys, 0.2f, {}, 0, kNone, 0, 0, 4, 1.0f / 15.0f, 0.0f, 0.0f},
        {"gravity from below", kHorizontalKeys, -0.2f, {}, 0, kNone, 0, 0, 1, 0.5f, 0.0f, 0.0f},
        {"joystick 0.1 in the dead zone", kHorizontalJoystick, 0.0f, {}, 0.1f, kNone, 0, 0, 1, 0.02f, 0.0f, 0.1f},
        {"joystick 0.595", kHorizontalJoystick, 0.0f, {}, 0.595f, kNone, 0, 0, 1, 0.02f, 0.5f, 0.595f},
        {"joystick -0.595", kHorizontalJoystick, 0.0f, {}, -0.595f, kNone, 0, 0, 1, 0.02f, -0.5f, -0.595f},
        {"joystick 1.2", kHorizontalJoystick, 0.0f, {}, 1.2f, kNone, 0, 0, 1, 0.02f, 1.0f, 1.2f},
        {"inverted vertical 0.595", kVerticalJoystick, 0.0f, {}, 0.595f, kNone, 0, 0, 3, 0.02f, -0.5f, -0.595f},
        {"dead 1 at 1", kHorizontalJoystick, 0.0f, {}, 1.0f, 1.0f, 0, 0, 1, 0.02f, 1.0f, 1.0f},
        {"dead 1 at -1", kHorizontalJoystick, 0.0f, {}, -1.0f, 1.0f, 0, 0, 1, 0.02f, -1.0f, -1.0f},
        {"dead 1 below 1", kHorizontalJoystick, 0.0f, {}, 0.99f, 1.0f, 0, 0, 1, 0.02f, 0.0f, 0.99f},
        {"dead 2 at 1", kHorizontalJoystick, 0.0f, {}, 1.0f, 2.0f, 0, 0, 1, 0.02f, 1.0f, 1.0f},
        {"mouse x", kMouseX, 0.0f, {}, 0, kNone, 4.0f, 0, 1, 0.02f, 0.4f, 4.0f},
        {"scroll wheel", kMouseScroll, 0.0f, {}, 0, kNone, 4.0f, -2.0f, 1, 0.02f, -0.2f, -2.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new manager for each row keeps held keys and joystick values of earlier rows out of
        // the result. The axis is a copy, so the changes to value and dead stay out of the
        // manager's own list.
        InputManager* input = Make();
        InputAxis axis = input->GetAxes().at(c.index);
        axis.value = c.start;
        if (!std::isnan(c.dead))
            axis.dead = c.dead;
        for (int key : c.keys)
            input->ApplyKeyEvent(key, true);
        // Ending the frame here leaves the keys held but no longer just pressed. Joystick and
        // mouse values are set afterwards, so they belong to the frame that UpdateValue reads.
        input->FinishInputFrame();
        input->SetJoystickValue(0, axis.axis, c.joystick);
        input->mouseDelta = Vector2f(c.mouseX, 0.0f);
        input->scrollDelta = Vector2f(0.0f, c.scrollY);
        for (int step = 0; step < c.steps; ++step)
            axis.UpdateValue(*input, c.dt);
        EXPECT_NEAR(axis.value, c.value, 1e-5f);
        EXPECT_NEAR(axis.rawValue, c.rawValue, 1e-5f);
    }
}

TEST_F(InputManagerTest, NamedQueriesTakeTheLargestOfEveryAxisWithTheName)
{
    // The keyboard axis at 0.3, then the joystick one at 0.5 through row 1.
    m_Input->ApplyKeyEvent(kRight, true);
    // Updating the axes directly gives a known time step: 5 * 0.02 s at a sensitivity of 3 makes
    // 0.3.
    for (int step = 0; step < 5; ++step)
        for (InputAxis& axis : m_Input->GetAxes())
            axis.UpdateValue(*m_Input, 0.02f);
    EXPECT_NEAR(m_Input->AxisValue("Horizontal"), 0.3f, 1e-5f);
    EXPECT_FLOAT_EQ(m_Input->AxisRawValue("Horizontal"), 1.0f);
    m_Input->SetJoystickValue(1, 0, -0.595f);
    // This step also moves the key axis on from 0.3 by whatever time it covers, so the next check
    // relies on that axis staying below 0.5.
    m_Input->StepInput();
    // Size is compared without the sign, but the sign is returned: -0.5 beats 0.3. The value came
    // in through row 1 although the axis has joyNum 0, which also reads row 0 in the arithmetic
    // test.
    EXPECT_NEAR(m_Input->AxisValue("Horizontal"), -0.5f, 1e-5f);
    // Raw: the keys' 1 against the joystick's value.
    EXPECT_FLOAT_EQ(m_Input->AxisRawValue("Horizontal"), 1.0f);
    // Of equal magnitudes the earlier axis (keys) wins.
    Axis(kHorizontalKeys).value = 0.5f;
    Axis(kHorizontalJoystick).value = -0.5f;
    EXPECT_EQ(m_Input->AxisValue("Horizontal"), 0.5f);
    // Raw readings: the keys' raw value, but the joystick's (scaled) value.
    m_Input->ApplyKeyEvent(kRight, false);
    m_Input->FinishInputFrame();
    // The joystick value set earlier outlives the end of the frame, so the step computes -0.5 from
    // -0.595 again, while the released keys now have a raw value of 0.
    m_Input->StepInput();
    EXPECT_NEAR(m_Input->AxisRawValue("Horizontal"), -0.5f, 1e-5f);
    // Names have to match exactly, including case and trailing spaces. An unknown, empty or null
    // name reads as 0 or as not held.
    EXPECT_EQ(m_Input->AxisValue("horizontal"), 0.0f);
    EXPECT_EQ(m_Input->AxisValue("Horizontal "), 0.0f);
    EXPECT_EQ(m_Input->AxisValue(""), 0.0f);
    EXPECT_EQ(m_Input->AxisValue(nullptr), 0.0f);
    EXPECT_FALSE(m_Input->ButtonHeld("Nothing"));

    // Names of any length.
    InputAxis longer = Axis(kJump);
    // The axis is changed as a copy and then added. The query with 299 characters shows that a
    // mere prefix of the name does not match.
    longer.m_Name = std::string(300, 'x');
    longer.value = 0.75f;
    m_Input->GetAxes().push_back(longer);
    EXPECT_EQ(m_Input->AxisValue(std::string(300, 'x').c_str()), 0.75f);
    EXPECT_EQ(m_Input->AxisValue(std::string(299, 'x').c_str()), 0.0f);
}

TEST_F(InputManagerTest, ButtonQueriesByAxisType)
{
    // Three axes named "Fire1" on left ctrl: keys, mouse and joystick.
    m_Input->GetAxes().clear();
    for (InputAxisType type : {InputAxisType::Keys, InputAxisType::Mouse, InputAxisType::Joystick})
    {
        InputAxis axis;
        axis.m_Name = "Fire1";
        // Only the alternate negative button is set, so the queries have to look at more than the
        // positive one.
        axis.altNegativeButton = kLeftCtrl;
        axis.type = (int32_t)type;
        m_Input->GetAxes().push_back(axis);
    }
    struct Case
    {
        std::vector<InputAxisType> kept;
        bool heldDown[3];  // held, went down, went up, in the frame of the press
        bool released[3];  // in the frame of the release
    } cases[] = {
        {{InputAxisType::Keys}, {true, true, false}, {false, false, true}},
        {{InputAxisType::Mouse}, {true, false, false}, {false, false, false}},
        {{InputAxisType::Joystick}, {true, false, false}, {false, false, false}},
    };
    // This has to be a copy: the loop clears the manager's list and refills it from here, and a
    // reference would be emptied by the first clear.
    const InputManager::Axes all = m_Input->GetAxes();
    for (const Case& c : cases)
    {
        SCOPED_TRACE((int)c.kept[0]);
        // One type at a time is left under the shared name, since a key axis would otherwise
        // answer for the mouse and joystick axes as well.
        m_Input->GetAxes().clear();
        for (const InputAxis& axis : all)
            if (axis.type == (int32_t)c.kept[0])
                m_Input->GetAxes().push_back(axis);
        m_Input->ApplyKeyEvent(kLeftCtrl, true);
        EXPECT_EQ(m_Input->ButtonHeld("Fire1"), c.heldDown[0]);
        // Mouse and joystick axes report the button as held but give no went-down or went-up, so
        // the frame of the press looks the same to them as later frames.
        EXPECT_EQ(m_Input->ButtonWentDown("Fire1"), c.heldDown[1]);
        EXPECT_EQ(m_Input->ButtonWentUp("Fire1"), c.heldDown[2]);
        m_Input->FinishInputFrame();
        EXPECT_EQ(m_Input->ButtonHeld("Fire1"), c.heldDown[0]);
        EXPECT_FALSE(m_Input->ButtonWentDown("Fire1"));
        m_Input->ApplyKeyEvent(kLeftCtrl, false);
        // The key was pressed in an earlier frame, so releasing it ends the held state at once. A
        // press and release within one frame behaves differently, as the next test shows.
        EXPECT_EQ(m_Input->ButtonHeld("Fire1"), c.released[0]);
        EXPECT_EQ(m_Input->ButtonWentDown("Fire1"), c.released[1]);
        EXPECT_EQ(m_Input->ButtonWentUp("Fire1"), c.released[2]);
        // Ending the frame clears the went-up state, which the next case would otherwise still
        // see, as all cases share one manager.
        m_Input->FinishInputFrame();
    }
}

TEST_F(InputManagerTest, APressAndReleaseWithinOneFrameIsSeenInThatFrameOnly)
{
    m_Input->ApplyKeyEvent(kSpace, true);
    m_Input->ApplyKeyEvent(kSpace, false);
    // The release does not cancel a press from the same frame: otherwise a tap shorter than a
    // frame would be missed by code that asks once per frame.
    EXPECT_TRUE(m_Input->ButtonHeld("Jump"));
    EXPECT_TRUE(m_Input->ButtonWentDown("Jump"));
    EXPECT_TRUE(m_Input->ButtonWentUp("Jump"));
    // Updating the axes must not use up the tap; it lasts until FinishInputFrame.
    m_Input->StepInput();
    EXPECT_TRUE(m_Input->ButtonHeld("Jump"));
    m_Input->FinishInputFrame();
    EXPECT_FALSE(m_Input->ButtonHeld("Jump"));
    EXPECT_FALSE(m_Input->ButtonWentDown("Jump"));
    EXPECT_FALSE(m_Input->ButtonWentUp("Jump"));

    // In arrival order: released, then pressed again, it stays held.
    m_Input->ApplyKeyEvent(kSpace, true);
    m_Input->ApplyKeyEvent(kSpace, false);
    m_Input->ApplyKeyEvent(kSpace, true);
    m_Input->FinishInputFrame();
    EXPECT_TRUE(m_Input->ButtonHeld("Jump"));
    // No key (code 0) is never pressed: axes without a button stay at rest.
    m_Input->ApplyKeyEvent(0, true);
    EXPECT_FALSE(m_Input->GetKey(0));
    EXPECT_FALSE(m_Input->ButtonHeld("Mouse X"));
}

TEST_F(InputManagerTest, KeyNamesBothWays)
{
    // Joystick button codes run in blocks of 20 from 330: the block without a number comes first,
    // then joystick n starts at 330 + 20 * n. Joystick 2 button 3 is 330 + 40 + 3 = 373, and
    // joystick 11 button 19 is 569, the last code with a name.
    struct Case
    {
        std::string name;
        int code;
    } cases[] = {
        {"joystick 2 button 3", 373},
        {"joystick button 0", 330},
        {"joystick 11 button 19", 569},
        {"left ctrl", kLeftCtrl},
        {"LEFT CTRL", 0},
        {"Left Ctrl", 0},
        {"f15", 296},
        {"[+]", 270},
        {"world 95", 255},
        {"", 0},
        {"mouse 6", 329},
        {std::string("a\0b", 3), 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InputManager::KeyCodeForName(c.name), c.code);
        // The C string overload would stop at the zero byte and look up "a", which is a different
        // name, so that row goes through the std::string overload alone.
        if (c.name.find('\0') == std::string::npos)
        {
            EXPECT_EQ(InputManager::KeyCodeForName(c.name.c_str()), c.code);
        }
        // Code 0 cannot be turned back into the name: "LEFT CTRL" and the empty text both give 0,
        // and its name is empty.
        if (c.code != 0)
        {
            EXPECT_EQ(InputManager::KeyNameForCode(c.code), c.name);
        }
    }
    EXPECT_STREQ(InputManager::KeyNameForCode(330), "joystick button 0");
    EXPECT_STREQ(InputManager::KeyNameForCode(0), "");
    EXPECT_STREQ(InputManager::KeyNameForCode(570), "");
    EXPECT_EQ(InputManager::KeyCodeForName(nullptr), 0);
}

TEST_F(InputManagerTest, StoredFormOfTheAxes)
{
    m_Input->GetAxes().resize(1);
    InputAxis& axis = Axis(0);
    // Starting from a new axis replaces the settings of "Horizontal"; the 0.001 dead zone and the
    // unset snap expected below are the defaults of InputAxis.
    axis = InputAxis();
    axis.m_Name = "Jump";
    axis.descriptiveNegativeName = "down";
    axis.positiveButton = kSpace;
    axis.altPositiveButton = 333;
    axis.negativeButton = 999;  // no name: stored as an empty text
    axis.gravity = 1000.0f;
    axis.sensitivity = 2.5f;
    axis.invert = true;
    axis.type = 2;
    axis.axis = 4;
    axis.joyNum = 3;
    axis.value = 0.5f;  // not stored
    // The layout is the axis count, three texts, four key names, three floats, two flag bytes and
    // three integers. Keys are stored by name in the order negative, positive, alternate negative,
    // alternate positive. The two flags share one padded word, and the whole comes to 96 bytes.
    // Changing the order or the padding would make existing data unreadable for the stream kinds,
    // which carry no description of it.
    const std::vector<uint8_t> expected = StoredBytes()
                                              .Int(1)
                                              .Text("Jump")
                                              .Text("")
                                              .Text("down")
                                              .Text("")
                                              .Text("space")
                                              .Text("")
                                              .Text("joystick button 3")
                                              .Float(1000.0f)
                                              .Float(0.001f)
                                              .Float(2.5f)
                                              .Byte(0)
                                              .Byte(1)
                                              .Pad()
                                              .Int(2)
                                              .Int(4)
                                              .Int(3)
                                              .Bytes();
    EXPECT_EQ(WriteObjectBytes(*m_Input), expected);

    TypeTree tree;
    GenerateTypeTree(*m_Input, tree, 0);
    // Version 2 is what keeps newly written settings from gaining extra axes when read: the
    // upgrade applies to versions 0 and 1.
    EXPECT_EQ(tree.Root().GetNode().m_Version, 2);
    TypeTreeIterator axes = tree.Root().FirstChild();
    ASSERT_FALSE(axes.IsNull());
    EXPECT_STREQ(axes.GetFieldName(), "m_Axes");
    EXPECT_EQ(axes.GetNode().m_MetaFlag & 2048u, 2048u);
    TypeTreeIterator element = axes.FindByPath("Array.data");
    ASSERT_FALSE(element.IsNull());
    EXPECT_STREQ(element.GetTypeName(), "InputAxis");
    EXPECT_EQ(element.GetNode().m_Version, 3);

    // The axis's own flags (under "m_Axes" every field inherits its 2048).
    InputAxis alone;
    TypeTree axisTree;
    axisTree.Reset();
    TypeTreeTransfer generate(axisTree, 0, &alone, (int32_t)sizeof(alone));
    // The fields need an open root node to be added to, so the axis transfer has to run between
    // BeginTransfer and EndTransfer.
    generate.BeginTransfer("Base", "InputAxis", &alone, 0);
    alone.Transfer(generate);
    generate.EndTransfer();
    EXPECT_EQ(axisTree.Root().GetNode().m_Version, 3);
    // Collecting the fields in one text checks order, names, types and the 2048 flag, shown as
    // "+", in a single comparison. The space after the last field is part of the expected text.
    std::string fields;
    for (TypeTreeIterator field = axisTree.Root().FirstChild(); !field.IsNull(); field = field.NextSibling())
        fields += std::string(field.GetFieldName()) + ":" + field.GetTypeName() +
                  ((field.GetNode().m_MetaFlag & 2048u) != 0 ? "+" : "") + " ";
    EXPECT_EQ(fields,
              "m_Name:string descriptiveName:string descriptiveNegativeName:string negativeButton:string+ "
              "positiveButton:string+ altNegativeButton:string+ altPositiveButton:string+ gravity:float dead:float "
              "sensitivity:float+ snap:bool invert:bool type:int+ axis:int joyNum:int ");
}

TEST_F(InputManagerTest, TheAxesReadBackThroughEveryTransferKind)
{
    // The added axis has a long name, a key cleared to 0 and a joystick number other than 0, so
    // that a field skipped or reset on reading shows up.
    InputAxis odd = Axis(kHorizontalKeys);
    odd.m_Name = std::string(200, 'n');
    odd.descriptiveName = "right";
    odd.altNegativeButton = 0;
    odd.joyNum = 7;
    m_Input->GetAxes().push_back(odd);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Input);
    for (ReadKind kind : {kStream, kSwapped, kSafe})
    {
        SCOPED_TRACE((int)kind);
        InputManager* read = Read(kind, bytes);
        // The new manager already holds the 18 default axes. Reading has to replace them: 19 is
        // right, and appending would give 37.
        ASSERT_EQ(read->GetAxes().size(), (size_t)kDefaultAxisCount + 1);
        // Writing the result again compares the stored fields at once. The single checks below are
        // still needed, because a mistake shared by reading and writing could yield equal bytes.
        EXPECT_EQ(WriteObjectBytes(*read), bytes);
        const InputAxis& back = read->GetAxes().back();
        EXPECT_EQ(back.m_Name, odd.m_Name);
        EXPECT_EQ(back.positiveButton, kRight);
        EXPECT_EQ(back.altPositiveButton, 100);
        EXPECT_EQ(back.altNegativeButton, 0);
        EXPECT_EQ(back.joyNum, 7);
        EXPECT_TRUE(read->GetAxes()[kVerticalJoystick].invert);
        EXPECT_FLOAT_EQ(read->GetAxes()[kVerticalJoystick].dead, 0.19f);
    }

    // A key name the table does not know reads as no key.
    m_Input->GetAxes().resize(1);
    std::vector<uint8_t> unknown = WriteObjectBytes(*m_Input);
    const std::string right = "right";
    // The first match is the stored name of the positive key. Changing only its first letter keeps
    // the length and padding intact, so the rest of the data still reads, but "Right" is no known
    // name because case counts.
    auto at = std::search(unknown.begin(), unknown.end(), right.begin(), right.end());
    ASSERT_NE(at, unknown.end());
    *at = 'R';
    for (ReadKind kind : {kStream, kSafe})
        EXPECT_EQ(Read(kind, unknown)->GetAxes().at(0).positiveButton, 0);
}

TEST_F(InputManagerTest, VersionOneSettingsGainTheUserInterfaceAxes)
{
    m_Input->GetAxes().resize(2);
    const std::vector<uint8_t> bytes = WriteObjectBytes(*m_Input);
    TypeTree stored;
    GenerateTypeTree(*m_Input, stored, 0);
    for (int version : {1, 0, 2})
    {
        SCOPED_TRACE(version);
        // Only the version in the tree changes and the bytes stay the same, so a difference in the
        // axes read comes from the version alone.
        stored.GetNode(stored.Root()).m_Version = (uint16_t)version;
        InputManager* read = Read(kSafe, bytes, &stored);
        // Versions 0 and 1 get "Submit" twice and "Cancel" added behind the stored axes, which
        // keep their place. The first two default axes were stored, and nothing else from the
        // default list may appear.
        EXPECT_EQ(AxisNames(*read),
                  version <= 1 ? (std::vector<std::string>{"Horizontal", "Vertical", "Submit", "Submit", "Cancel"})
                               : (std::vector<std::string>{"Horizontal", "Vertical"}));
    }
    // The stream kinds store no version: their data is always current.
    EXPECT_EQ(Read(kStream, bytes)->GetAxes().size(), 2u);
}

TEST_F(InputManagerTest, ResetAndConsistencyCheck)
{
    m_Input->GetAxes().resize(3);
    m_Input->compositionString = "kana";
    m_Input->ApplyKeyEvent(kRight, true);
    Axis(kHorizontalKeys).value = 0.4f;
    Axis(kHorizontalKeys).rawValue = 1.0f;
    m_Input->SetJoystickValue(2, 3, 0.5f);
    m_Input->mousePosition = Vector2f(5.0f, 6.0f);
    m_Input->mouseDelta = Vector2f(1.0f, 1.0f);

    // The check clears what input has left behind: axis values, keys, joystick values and the
    // mouse delta. The axis list, the mouse position and the composition string have to survive
    // it.
    m_Input->CheckConsistency();
    EXPECT_EQ(m_Input->GetAxes().size(), 3u);
    EXPECT_EQ(Axis(kHorizontalKeys).value, 0.0f);
    EXPECT_EQ(Axis(kHorizontalKeys).rawValue, 0.0f);
    EXPECT_FALSE(m_Input->GetKey(kRight));
    EXPECT_FALSE(m_Input->GetKeyDown(kRight));
    EXPECT_EQ(m_Input->JoystickValue(2, 3), 0.0f);
    EXPECT_EQ(m_Input->mouseDelta, Vector2f(0.0f, 0.0f));
    EXPECT_EQ(m_Input->mousePosition, Vector2f(5.0f, 6.0f));
    EXPECT_EQ(m_Input->compositionString, "kana");

    m_Input->GetAxes()[0].m_Name = "Renamed";
    m_Input->Reset();
    // A new manager serves as the reference, so this check needs no change when the default axes
    // do. Reset brings back both the removed axes and the renamed one.
    EXPECT_EQ(AxisNames(*m_Input), AxisNames(*Make()));
    EXPECT_EQ(m_Input->compositionString, "");
}
