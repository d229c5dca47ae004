#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Runtime/BaseClasses/Tests/BaseClassesTestSupport.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Managers/ManagerTable.h"
#include "Runtime/Managers/Tests/ManagersTestSupport.h"
#include "Runtime/Player/Tests/DataFolderTestWriter.h"

// The written data folder stores the input manager through its own transfer:
// the default axes, which the player then loads instead of making them.
TEST(PlayerInputSettingsData, TheDataFolderHoldsTheDefaultAxes)
{
    EnsureEngineClassesInitialized();
    InitializeManagerClassIDs();
    InputManager* defaults = MakeLiveObject<InputManager>();
    const std::vector<uint8_t> stored = WriteObjectBytes(*defaults);
    DestroySingleObject(defaults);
    ASSERT_GT(stored.size(), 18u * InputAxis::kMinStoredBytes);

    const std::vector<uint8_t> mainData = WriteMainDataForTests(DataFolderDescription());
    EXPECT_NE(std::search(mainData.begin(), mainData.end(), stored.begin(), stored.end()), mainData.end());
    DataFolderDescription withoutInput;
    withoutInput.omittedSlots = {kInputManagerSlot};
    const std::vector<uint8_t> without = WriteMainDataForTests(withoutInput);
    EXPECT_EQ(std::search(without.begin(), without.end(), stored.begin(), stored.end()), without.end());
}
