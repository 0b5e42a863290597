#include "JackMessages.h"

#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX || JUCE_BSD
#include <dlfcn.h>

#include <initializer_list>
#endif

namespace kq
{

void quietenJackMessages()
{
#if JUCE_LINUX || JUCE_BSD
    // The library JUCE opens, by the same names; it stays loaded, so JUCE gets this one.
    void* jack = dlopen ("libjack.so.0", RTLD_LAZY);
    if (jack == nullptr)
        jack = dlopen ("libjack.so", RTLD_LAZY);
    if (jack == nullptr)
        return;

    using MessageFunction = void (*) (const char*);
    using SetMessageFunction = void (*) (MessageFunction);
    for (const char* name : {"jack_set_error_function", "jack_set_info_function"})
        if (auto* set = reinterpret_cast<SetMessageFunction> (dlsym (jack, name)))
            set ([] (const char*) {});
#endif
}

} // namespace kq
