#pragma once

#include <cstdint>

// How many objects this process has destroyed so far. A cache of object
// pointers made at one count is valid while the count is unchanged: no
// pointer it holds can have been freed since.
uint32_t GetObjectDestroyCount();

class Object;

// Object::IDToPointer(instanceID) == object for an object the table held
// under that id when GetObjectDestroyCount() read destroyCountBefore:
// callbacks that may have destroyed it are checked without a search when
// nothing was destroyed since. Main thread.
bool IsObjectStillListed(int instanceID, const Object* object, uint32_t destroyCountBefore);
