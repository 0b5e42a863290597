// The editor that can't be seen under X: while a host's window that holds it is unmapped or
// minimised, or its own window is unmapped, the page is hidden, draws no animation frames and
// gets no state pushes. Shown again, it draws promptly, and its first frame already shows what
// changed meanwhile (a parameter, the size) and no peak held from before.
#include "TestApp.h"
#include "TestSteps.h"

#include <KqShell/ShellEditor.h>
#include <KqShell/ShellProcessor.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <cmath>
#include <functional>

// Queues one long list of steps, a full round of open, measure, hide, change, show and close for
// each row of a table, and lets a step runner work through it. Scripts run in the editor's web
// page and reply asynchronously, so steps talk through one shared string: a step sends a script,
// waits until the string fills, and the next check reads it. The steps of a round depend on their
// order, because each reads what the one before left in the page or in that string. One processor
// serves all rounds, while the editor and any host window are made anew for each.
juce::pointer_sized_uint createHostWindow (int width, int height);
void destroyHostWindow (juce::pointer_sized_uint window);
void setWindowMapped (juce::pointer_sized_uint window, bool mapped);
void setWindowMinimised (juce::pointer_sized_uint window, bool minimised);

namespace
{
/** How a host hides the editor: the window it acts on, and what it does to it. */
struct Case
{
    const char* name;
    bool inHostWindow; // the editor in a window of the host's, as a plug-in's is; else a window of its own
    bool minimise;     // marked minimised and kept mapped; else unmapped
};

// Each row becomes a complete round with its own editor, run in this order.
const Case cases[] = {
    {"the host's window that holds the editor, unmapped", true, false},
    {"the host's window minimised and kept mapped", true, true},
    {"the editor's own window, unmapped", false, false},
};

// Counts the page's animation frames, records the pushes and the left readout as drawn last.
const char* probes = R"((() => {
  window.__kqFrames = 0;
  (function count() { window.__kqFrames++; requestAnimationFrame(count); })();
  window.__kqStates = [];
  window.__JUCE__.backend.addEventListener('kqState', (d) => {
    window.__kqStates.push({ full: 'ui' in d, freq: d.p && d.p.freq, hidden: document.hidden });
  });
  const fillText = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (this.textAlign === 'left') window.__kqLeft = String(text);
    return fillText.call(this, text, ...rest);
  };
  return 'ready';
})())";

// Takes, in the first animation frame after the page shows again, what that frame drew.
const char* firstFrameProbe = R"((() => {
  window.__kqFirst = null;
  window.__kqLeft = '';
  (function look() {
    if (document.visibilityState !== 'visible') { requestAnimationFrame(look); return; }
    window.__kqFirst = { left: window.__kqLeft, meter: parseFloat(document.querySelector('#mIn i').style.height),
                         width: innerWidth, last: window.__kqStates[window.__kqStates.length - 1] };
  })();
  return 'armed';
})())";

// The check on the first frame looks for this value as the text "3.00 kHz", so the two have to
// change together.
constexpr float changedFrequency = 3000.0f;
constexpr int resizedWidth = 1125, resizedHeight = 700;

class HiddenEditorTest final : public kqtest::StepRunner
{
public:
    HiddenEditorTest() : StepRunner ("hidden editor")
    {
        // The test owns the processor and plays the host: it sets rate and block size and prepares
        // it before any block is processed.
        processor.reset (dynamic_cast<kq::ShellProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);

        // The steps are only queued here; nothing is opened until the runner starts below.
        for (const auto& c : cases)
            addCase (c);

        runSteps (20);
    }

    ~HiddenEditorTest() override
    {
        // The steps use the editor and the processor, so they stop first. The editor then goes
        // before the processor it refers to.
        stopSteps();
        closeEditor();
        processor.reset();
    }

private:
    // Sends a script to the page and returns at once; the reply lands in answer later, through the
    // callback. Needs an open editor.
    void evaluate (const juce::String& script)
    {
        // Cleared before sending, so that a non-empty answer belongs to this script and not to an
        // earlier one.
        answer = {};
        editor->getWebView()->evaluateJavascript (script,
                                                  [this] (juce::WebBrowserComponent::EvaluationResult r)
                                                  {
                                                      // There is no result when the script failed. The
                                                      // error text then fills answer instead, so a waiting
                                                      // step ends or asks again and the message shows up
                                                      // in the failed check.
                                                      if (const auto* value = r.getResult())
                                                          answer = value->toString();
                                                      else
                                                          answer = "ERROR " + r.getError()->message;
                                                  });
    }

    /** A step that asks the page again and again until its answer satisfies the test. */
    void addPoll (const juce::String& name, const juce::String& script, std::function<bool (const juce::String&)> wanted,
                  int timeoutMs)
    {
        steps.push_back ({name, [this, script] { evaluate (script); },
                          [this, script, wanted]
                          {
                              // Empty means that the reply is still on its way, so no second
                              // script is sent on top of the first.
                              if (answer.isEmpty())
                                  return false;
                              if (wanted (answer))
                                  return true;
                              // Asking again clears answer, so the test next sees a fresh reply.
                              // The wanted function runs once per reply and may act on a refusal,
                              // as the meter step does by playing more sound.
                              evaluate (script);
                              return false;
                          },
                          timeoutMs});
    }

    void addWait (int ms)
    {
        // The deadline is set when the step starts, not when it is queued. The time limit lies a
        // second beyond the wait, so that waiting never counts as a timeout by itself.
        steps.push_back ({"wait", [this, ms] { waitUntil = juce::Time::getMillisecondCounter() + (juce::uint32) ms; },
                          [this] { return juce::Time::getMillisecondCounter() > waitUntil; }, ms + 1000});
    }

    void addCheck (std::function<void()> body)
    {
        // The body does its work as the step starts, and the step is done at once. It reads the
        // answer left by the step before.
        steps.push_back ({"check", std::move (body), [] { return true; }, 0});
    }

    void addJs (const juce::String& name, const juce::String& script)
    {
        // Ends on any non-empty reply, which is why scripts run for their effect alone still
        // return a word such as 'ready' or 'armed'.
        steps.push_back ({name, [this, script] { evaluate (script); }, [this] { return answer.isNotEmpty(); }, 5000});
    }

    void openEditor (const Case& c)
    {
        // The processor outlives the editors, so the scale is set again for each one. The later
        // check compares the page's width with the editor's width and relies on a scale of 1.
        processor->winScale.store (1.0);
        // The processor hands back an editor that is still active instead of making one, so the
        // previous editor has to be deleted before this runs.
        editor.reset (dynamic_cast<kq::ShellEditor*> (processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);

        if (c.inHostWindow)
        {
            // Made to the editor's size, then given as the parent when the editor goes on the
            // desktop.
            hostWindow = createHostWindow (editor->getWidth(), editor->getHeight());
            editor->addToDesktop (0, (void*) hostWindow);
        }
        else
        {
            editor->addToDesktop (0);
        }

        editor->setVisible (true);
    }

    void closeEditor()
    {
        // The editor's window sits inside the host's, so the editor goes first. The handle is
        // zeroed as it is destroyed, so the second call, from the destructor, does nothing.
        editor.reset();
        if (hostWindow != 0)
            destroyHostWindow (std::exchange (hostWindow, 0));
    }

    /** The window that the host acts on. */
    juce::pointer_sized_uint hiddenWindow (const Case& c) const
    {
        // Without a host window this asks the editor's peer, which exists only once the editor is
        // on the desktop.
        return c.inHostWindow ? hostWindow : (juce::pointer_sized_uint) editor->getPeer()->getNativeHandle();
    }

    void setShown (const Case& c, bool shown)
    {
        if (c.minimise)
            setWindowMinimised (hiddenWindow (c), !shown);
        else
            setWindowMapped (hiddenWindow (c), shown);
    }

    /** A few blocks of a loud tone through the processor: the page's input meter goes up. */
    void playLoudBlocks()
    {
        juce::AudioBuffer<float> block (2, 512);
        juce::MidiBuffer midi;
        for (int n = 0; n < 8; ++n)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block.getNumSamples(); ++i)
                    block.setSample (ch, i, 0.9f * std::sin (0.05f * (float) (n * 512 + i)));
            // The phase runs on across blocks: block 1 starts at sample 512, so there is no jump.
            // Eight blocks make 4096 samples, about 85 ms at 48 kHz. The buffer is refilled each
            // time, as processing may overwrite it.
            processor->processBlock (block, midi);
        }
    }

    void addCase (const Case& c)
    {
        const juce::String name (c.name);
        steps.push_back ({"open the editor: " + name, [this, c] { openEditor (c); },
                          [this] { return editor->getBridge().isPageReady(); }, 30000});
        addJs ("count the page's frames", probes);

        addPoll (
            "a loud input shows on the page's meter",
            "(() => { window.__kqFrames0 = window.__kqFrames; return document.querySelector('#mIn i') ? "
            "document.querySelector('#mIn i').style.height : '' })()",
            [this] (const juce::String& a)
            {
                // The reply is a CSS height, and the number at its front is read: "72%" gives 72
                // and passes, "40%" plays more sound and asks again. A high meter here is what
                // gives the check for a low one after showing its meaning.
                if (a.getDoubleValue() > 60.0)
                    return true;
                playLoudBlocks();
                return false;
            },
            5000);
        addJs ("read the page while it shows",
               "JSON.stringify([document.visibilityState, window.__kqFrames > window.__kqFrames0])");
        addCheck ([this] { check (answer == "[\"visible\",true]", "shown, the page is visible and draws: " + answer); });

        steps.push_back ({"hide: " + name,
                          [this, c]
                          {
                              // Focus is taken before hiding, as a hidden window can't take it. It
                              // may not be granted, so what was really got is noted and compared
                              // at the end.
                              editor->getWebView()->grabKeyboardFocus();
                              focusedBefore = editor->getWebView()->hasKeyboardFocus (true);
                              setShown (c, false);
                          },
                          [] { return true; }, 0});
        addPoll (
            "the page learns that it is hidden", "document.visibilityState", [] (const juce::String& a) { return a == "hidden"; },
            3000);
        addJs ("count frames and pushes", "JSON.stringify([window.__kqFrames, window.__kqStates.length])");
        // Keeps the first counts before the next script clears answer. Both readings are the same
        // kind of text, so "[120,4]" twice means neither number moved.
        steps.push_back ({"hidden for half a second", [this] { counted = answer; }, [] { return true; }, 0});
        addWait (500);
        addJs ("count them again", "JSON.stringify([window.__kqFrames, window.__kqStates.length])");
        addCheck (
            [this] {
                check (answer == counted, "hidden, the page draws no frames and gets no pushes: " + counted + " then " + answer);
            });

        steps.push_back ({"the host changes a parameter and the editor's size meanwhile",
                          [this]
                          {
                              auto* freq = processor->tree.getParameter ("freq");
                              // The parameter takes a value from 0 to 1, so the frequency in Hz is
                              // converted first.
                              freq->setValueNotifyingHost (freq->convertTo0to1 (changedFrequency));
                              editor->setSize (resizedWidth, resizedHeight);
                          },
                          [] { return true; }, 0});
        addWait (200);
        // Armed while the page is still hidden, so that its pending frame request fires with the
        // first frame drawn. It also blanks the recorded readout, so an old text can't pass for a
        // new one.
        addJs ("watch for the first frame once shown", firstFrameProbe);

        steps.push_back ({"show: " + name, [this, c] { setShown (c, true); }, [] { return true; }, 0});
        // The script gives the text "null" until the first frame has been taken. The limit of two
        // seconds is what tests that drawing resumes promptly.
        addPoll (
            "the page draws again", "JSON.stringify(window.__kqFirst)", [] (const juce::String& a) { return a != "null"; }, 2000);
        addCheck (
            [this]
            {
                const auto first = juce::JSON::parse (answer);
                check (first["left"].toString().contains ("3.00 kHz"),
                       "the first frame shows the frequency set while hidden: \"" + first["left"].toString() + "\"");
                check ((double) first["meter"] < 5.0,
                       "and no peak held from before: meter at " + first["meter"].toString() + " %");
                check ((int) first["width"] == resizedWidth,
                       "and the page has the size set while hidden: " + first["width"].toString());
                const auto last = first["last"];
                // The hidden flag was recorded as the push arrived, so true proves that it came
                // before the page showed. The frequency may be off by less than 0.5 Hz, to allow
                // for rounding on the way through the 0 to 1 range.
                check ((bool) last["full"] && std::abs ((double) last["freq"] - changedFrequency) < 0.5 && (bool) last["hidden"],
                       "a full push reached the page before it showed: " + juce::JSON::toString (last, true));
            });
        // Takes a new starting count, so that the reading after the wait shows that drawing goes
        // on beyond the first frame.
        addJs ("the frames go on", "(() => { window.__kqFrames0 = window.__kqFrames; return 'ok'; })()");
        addWait (300);
        addJs ("read the page", "JSON.stringify([document.visibilityState, window.__kqFrames > window.__kqFrames0])");
        addCheck (
            [this]
            {
                check (answer == "[\"visible\",true]", "shown again, the page is visible and draws: " + answer);
                check (editor->getWebView()->hasKeyboardFocus (true) == focusedBefore,
                       juce::String ("and has the keyboard focus back: ") + (focusedBefore ? "it had it" : "it had none"));
            });

        steps.push_back ({"close the editor", [this] { closeEditor(); }, [] { return true; }, 0});
    }

    // Records the failure, then skips to the step that closes this round's editor, so the next
    // round still starts clean. The search goes by the start of the step's name, which has to stay
    // the same as in addCase.
    size_t stepTimedOut (size_t index) override
    {
        check (false,
               "timed out: " + steps[index].name + (answer.isNotEmpty() ? " (last answer " + answer + ")" : juce::String()));
        // The rest of this case needs the page where this step should have left it.
        while (++index < steps.size() && !steps[index].name.startsWith ("close the editor"))
        {
        }
        return index;
    }

    std::unique_ptr<kq::ShellProcessor> processor;
    std::unique_ptr<kq::ShellEditor> editor;
    // Zero while the editor has a window of its own or is closed.
    juce::pointer_sized_uint hostWindow = 0;
    juce::uint32 waitUntil = 0;
    // The reply to the latest script, empty while it is awaited, and the counts kept from just
    // after hiding.
    juce::String answer, counted;
    bool focusedBefore = false;
};
} // namespace

int main (int argc, char* argv[]) { return kqtest::runTestApp<HiddenEditorTest> ("Hidden editor test", argc, argv); }
