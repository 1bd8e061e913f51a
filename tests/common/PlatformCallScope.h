// Test calls in the platform table for one scope: a test sets the slots it
// needs, and leaving the scope gives every slot its default back, whatever
// the test set and however it ended.
#ifndef PLATFORMCALLSCOPE_H
#define PLATFORMCALLSCOPE_H

#include "platform/Platform.h"

class PlatformCallScope
{
  public:
    PlatformCallScope() = default;
    template <typename Group, typename Pfn> PlatformCallScope(Pfn Group::*pSlot, Pfn pfn)
    {
        Set(pSlot, pfn);
    }
    ~PlatformCallScope()
    {
        ossupport::platform::PlatformResetCalls();
    }
    PlatformCallScope(const PlatformCallScope&) = delete;
    PlatformCallScope& operator=(const PlatformCallScope&) = delete;

    template <typename Group, typename Pfn> void Set(Pfn Group::*pSlot, Pfn pfn)
    {
        ossupport::platform::PlatformSetCall(pSlot, pfn);
    }
    // A whole group at once, such as a played console.
    template <typename Group> void SetGroup(const Group& calls)
    {
        static_cast<Group&>(ossupport::platform::g_platformCalls) = calls;
    }
};

#endif // PLATFORMCALLSCOPE_H
