#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kqtest
{

/** A test program's JUCE application: it makes one Run at start, whose onFinished (bool passed)
    sets the program's exit status and quits. */
template <typename Run>
class TestApp final : public juce::JUCEApplication
{
public:
    explicit TestApp (juce::String appName) : name (std::move (appName)) {}

    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return "1"; }

    void initialise (const juce::String&) override
    {
        run = std::make_unique<Run>();
        run->onFinished = [this] (bool passed)
        {
            setApplicationReturnValue (passed ? 0 : 1);
            juce::MessageManager::callAsync ([] { juce::JUCEApplication::quit(); });
        };
    }

    void shutdown() override { run.reset(); }

private:
    juce::String name;
    std::unique_ptr<Run> run;
};

/** The program's main. JUCE's application start also runs a program that holds a web view as
    that web view's child process, when it is started with the web view's command line. */
template <typename Run>
int runTestApp (const char* appName, int argc, char* argv[])
{
    static juce::String name;
    name = appName;
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new TestApp<Run> (name); };
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}

} // namespace kqtest
