#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <utility>
#include <vector>

namespace kqtest
{

/** One step of a test program: started once, then asked at every tick whether it is done. */
struct Step
{
    juce::String name;
    std::function<void()> start;
    std::function<bool()> done;
    int timeoutMs;
};

/** Runs a test program's steps one after another on the message thread, printing each one and
    every check, and tells onFinished whether all checks passed. */
class StepRunner : private juce::Timer
{
public:
    std::function<void (bool)> onFinished;

protected:
    explicit StepRunner (juce::String testTitle) : title (std::move (testTitle)) {}

    void check (bool ok, const juce::String& what)
    {
        std::cout << (ok ? "  ok   " : "  FAIL ") << what << std::endl;
        if (!ok)
            ++failures;
    }

    void runSteps (int tickMs)
    {
        startStep();
        startTimer (tickMs);
    }

    void stopSteps() { stopTimer(); }

    /** A step has taken longer than its timeout: returns the index of the step to go on with. By
        default the test fails and ends there. */
    virtual size_t stepTimedOut (size_t index)
    {
        check (false, "timed out: " + steps[index].name);
        return steps.size();
    }

    std::vector<Step> steps;

private:
    void startStep()
    {
        if (current >= steps.size())
        {
            stopTimer();
            std::cout << title << (failures == 0 ? ": passed" : ": FAILED") << std::endl;
            if (onFinished)
                onFinished (failures == 0);
            return;
        }
        stepStarted = juce::Time::getMillisecondCounter();
        if (steps[current].name != "check" && steps[current].name != "wait")
            std::cout << "- " << steps[current].name << std::endl;
        steps[current].start();
    }

    void timerCallback() override
    {
        if (current >= steps.size())
            return;

        if (steps[current].done())
            ++current;
        else if ((int) (juce::Time::getMillisecondCounter() - stepStarted) > steps[current].timeoutMs)
            current = stepTimedOut (current);
        else
            return;

        startStep();
    }

    juce::String title;
    size_t current = 0;
    int failures = 0;
    juce::uint32 stepStarted = 0;
};

} // namespace kqtest
