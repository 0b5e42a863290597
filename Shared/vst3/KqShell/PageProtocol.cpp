/*
 * Translates between a web page's messages and the processor. handlePageMessage picks an action by
 * the message's "t" and checks the type of "v" where the action needs it; pushState carries the
 * processor's values, meters and transport back through emitState. The "ready" message must come
 * first, because pushState sends nothing until then. grabbedIds links grab, setParameter and
 * endOpenGestures, so that each gesture begun for the page is ended once.
 */
#include "PageProtocol.h"

#include "EditorSizing.h"
#include "ShellProcessor.h"

#include <cmath>
#include <vector>

namespace kq
{

PageBridge::PageBridge (ShellProcessor& p) : processor (p) {}

void PageBridge::handlePageMessage (const juce::var& message)
{
    if (!message.isObject())
        return;

    const auto type = message.getProperty ("t", {}).toString();
    const auto value = message.getProperty ("v", {});
    const auto id = message.getProperty ("id", {}).toString().substring (0, 64);

    if (type == "ready")
    {
        // The flag has to be set before the push, which would otherwise return without sending.
        pageReady = true;
        pushState (true);
    }
    else if (type == "set")
    {
        // Only numbers and bools pass, so a string is ignored rather than converted to 0.
        if (value.isInt() || value.isInt64() || value.isDouble() || value.isBool())
            setParameter (id, value);
    }
    else if (type == "grab")
    {
        if (value.isBool())
            grab (id, (bool) value);
    }
    else if (type == "ui")
    {
        if (value.isString())
            processor.setUiState (value.toString());
    }
    else if (type == "msg")
    {
        processor.engine->handleMessage (value);
    }
    else if (type == "zoom")
    {
        if (value.isInt() || value.isDouble())
            zoom ((double) value);
    }
}

// Takes a value in the parameter's own units, clamps it to the spec and hands the host the
// normalised form. Unknown ids and non-finite numbers change nothing.
void PageBridge::setParameter (const juce::String& id, const juce::var& v)
{
    const auto index = processor.indexOfParam (id);
    if (index < 0)
        return;

    const double value = v.isBool() ? ((bool) v ? 1.0 : 0.0) : (double) v;
    if (!std::isfinite (value))
        return;

    auto* parameter = processor.tree.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto& spec = processor.definition.params[(size_t) index];
    auto f = (float) value;
    f = f < spec.minValue ? spec.minValue : std::min (f, spec.maxValue);

    const auto normalised = parameter->convertTo0to1 (f);

    // A change outside a gesture the page opened gets its own, so hosts record it as automation.
    if (grabbedIds.contains (id))
    {
        parameter->setValueNotifyingHost (normalised);
    }
    else
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (normalised);
        parameter->endChangeGesture();
    }
}

// Repeated messages have no effect: a second "on" finds the id already listed and a second "off"
// finds it gone, so begin and end calls stay paired.
void PageBridge::grab (const juce::String& id, bool on)
{
    auto* parameter = processor.tree.getParameter (id);
    if (parameter == nullptr)
        return;

    const auto pos = grabbedIds.indexOf (id);

    if (on && pos < 0)
    {
        grabbedIds.add (id);
        parameter->beginChangeGesture();
    }
    else if (!on && pos >= 0)
    {
        grabbedIds.remove (pos);
        parameter->endChangeGesture();
    }
}

// With no fittingScale callback the limit is 1. For a 900 x 660 design, a request of 1.5 with a
// fitting scale of 1.2 resizes to 1080 x 792. An unusable request comes back as NaN and leaves the
// size alone.
void PageBridge::zoom (double requested)
{
    const auto fitting = fittingScale != nullptr ? fittingScale() : 1.0;
    const auto s = zoomRequestScale (requested, fitting);

    if (std::isfinite (s) && resizeEditor != nullptr)
        resizeEditor (juce::roundToInt (processor.definition.width * s), juce::roundToInt (processor.definition.height * s));
}

// Clearing the list makes a second call harmless, and a late "off" from the page then finds
// nothing left to end.
void PageBridge::endOpenGestures()
{
    for (const auto& id : grabbedIds)
        if (auto* parameter = processor.tree.getParameter (id))
            parameter->endChangeGesture();

    grabbedIds.clear();
}

juce::var PageBridge::makeState (bool full)
{
    juce::DynamicObject::Ptr root (new juce::DynamicObject());
    juce::DynamicObject::Ptr p (new juce::DynamicObject());
    juce::DynamicObject::Ptr x (new juce::DynamicObject());

    // readParams fills one float per spec, in the same order, so index i names the same parameter
    // in both arrays.
    const auto& specs = processor.definition.params;
    std::vector<float> values (specs.size());
    processor.readParams (values.data());

    for (size_t i = 0; i < specs.size(); ++i)
    {
        const auto& spec = specs[i];
        if (spec.type == ParamSpec::Type::Bool)
            p->setProperty (spec.id, values[i] > 0.5f);
        else if (spec.type == ParamSpec::Type::Choice)
            p->setProperty (spec.id, juce::roundToInt (values[i]));
        else
            p->setProperty (spec.id, (double) values[i]);
    }

    processor.engine->writeTelemetry (*x);

    root->setProperty ("p", juce::var (p.get()));
    root->setProperty ("x", juce::var (x.get()));
    // The exchange resets the peak to 0, so each state reports the highest level since the
    // previous one was made; an extra makeState call would take that peak away from the page. rms
    // is only read.
    root->setProperty ("peak", (double) processor.peak.exchange (0.0f));
    root->setProperty ("rms", (double) processor.rms.load());
    root->setProperty ("clip", clip);
    root->setProperty ("bpm", (double) processor.bpm.load());
    root->setProperty ("playing", processor.playing.load());
    root->setProperty ("ppq", processor.ppq.load());
    root->setProperty ("hasPos", processor.hasPos.load());

    if (full)
    {
        root->setProperty ("ui", processor.getUiState());
        root->setProperty ("sr", processor.getSampleRate());
        root->setProperty ("standalone", processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone);
    }

    return juce::var (root.get());
}

void PageBridge::pushState (bool full)
{
    // Checked before makeState runs, so that a state nobody receives does not use up the peak.
    if (!pageReady || emitState == nullptr)
        return;

    emitState (makeState (full));
}

} // namespace kq
