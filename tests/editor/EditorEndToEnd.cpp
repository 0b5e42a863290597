// Opens the real editor with the stored page under X, waits for the page's "ready" and checks,
// through the web view, the state push, a change sent from the page, the served files and that
// the view cannot be navigated away from the stored page; then, with two more instances open at
// different window scales, that each one's size menu shows its own size.
#include "TestApp.h"
#include "TestSteps.h"

#include <KqShell/ShellEditor.h>
#include <KqShell/ShellProcessor.h>
#include <KqShell/WindowCheck.h>

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>

namespace
{
/** Counts the change gestures that the host sees begin and end. */
struct GestureCounter final : juce::AudioProcessorListener
{
    // Both counts run over all parameters together, not per parameter, and start from the moment
    // the listener is added. A test therefore compares the totals before and after an action
    // instead of expecting absolute numbers.
    int begun = 0, ended = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ended; }
};

/** A further instance of the effect with its editor open, counting the window sizes its page
    asks for. */
struct Instance
{
    // Declared before the editor so that the default destruction, which runs in reverse order,
    // also frees the editor while its processor still lives.
    std::unique_ptr<kq::ShellProcessor> processor;
    std::unique_ptr<kq::ShellEditor> editor;
    // Counts requests, not size changes: a window resized through setSize does not pass through
    // the bridge's callback and leaves this number as it was.
    int zooms = 0;

    // Takes the steps in a host's order: create, prepare, restore the scale, then open the editor.
    // The scale is a factor on the 900 x 560 design, so 1.25 opens at 1125 x 700 and 0.75 at 675 x
    // 420.
    void open (double savedScale, int x, int y)
    {
        processor.reset (dynamic_cast<kq::ShellProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        // Must come before the editor is created, because the editor is expected to open at this
        // size at once, without its page having to ask for it.
        processor->winScale.store (savedScale); // as a restored project leaves it
        editor.reset (dynamic_cast<kq::ShellEditor*> (processor->createEditorIfNeeded()));

        // Wrapped before the page can load, so that every request is counted.
        auto& bridge = editor->getBridge();
        // The capture copies the bridge's own callback before the assignment replaces it, so the
        // wrapper can still pass each request on and the window really resizes. The wrapper also
        // holds this object's address, so an open instance must stay where it is in memory.
        bridge.resizeEditor = [this, resize = bridge.resizeEditor] (int w, int h)
        {
            // Counted before the request is passed on, so a request for the size the window
            // already has counts too, although nothing moves.
            ++zooms;
            resize (w, h);
        };

        editor->setTopLeftPosition (x, y);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    // The editor goes first because its destructor still reports to the processor. Closing an
    // instance that was never opened, or was closed before, does nothing, so the test's destructor
    // can call this however far the steps got.
    void close()
    {
        editor.reset();
        processor.reset();
    }

    // Width and height as one text, such as "1125x700", so that a check compares both at once and
    // can print what it found.
    juce::String size() const { return juce::String (editor->getWidth()) + "x" + juce::String (editor->getHeight()); }
};

// Drives the editor as a list of steps, each with a name, an action, a condition that tells when
// it is done and a time limit in milliseconds. Web view answers arrive later through the message
// loop, so a step that asks the page something only starts the request, its condition watches for
// the answer, and a following "check" step judges it.
class EndToEnd final : public kqtest::StepRunner
{
public:
    EndToEnd() : StepRunner ("editor end-to-end")
    {
        processor.reset (dynamic_cast<kq::ShellProcessor*> (createPluginFilter()));
        // The sample rate set here comes back later: the full push after a restore must report
        // 48000 to the page.
        processor->setRateAndBufferSizeDetails (48000.0, 512);
        processor->prepareToPlay (48000.0, 512);
        openEditor();
        processor->addListener (&gestures);

        // This only fills the list. The actions run after runSteps, so what they need from the
        // page or from an earlier step need not exist yet.
        buildSteps();
        runSteps (50);
    }

    // The steps stop first, so that none can run on an editor that is being taken down. Each
    // editor then goes before its processor, and the listener is removed while both the processor
    // and the counter still exist.
    ~EndToEnd() override
    {
        stopSteps();
        for (auto* other : {&first, &second})
            other->close();
        editor.reset();
        processor->removeListener (&gestures);
        processor.reset();
    }

private:
    // Asks the main editor, which must be open. The steps after it is closed for good name an
    // instance's editor instead.
    void evaluate (const juce::String& script, juce::String& into) { evaluate (*editor, script, into); }

    // Returns at once; the result is written to `into` when the web view calls back. That text is
    // held by reference and must outlive the step that asked, which is why callers pass members
    // and not locals.
    void evaluate (kq::ShellEditor& on, const juce::String& script, juce::String& into)
    {
        // Empty means "no answer yet" to the waiting conditions. Without this reset, a step would
        // take the previous step's answer for its own. It also means that a script whose step
        // waits for a non-empty text has to return one.
        into = {};
        on.getWebView()->evaluateJavascript (script,
                                             [&into] (juce::WebBrowserComponent::EvaluationResult r)
                                             {
                                                 // A script that fails still gives a text, starting
                                                 // with "ERROR ". The wait then ends and the check
                                                 // prints the message, where an empty answer would
                                                 // only run into the time limit.
                                                 if (const auto* value = r.getResult())
                                                     into = value->toString();
                                                 else
                                                     into = "ERROR " + r.getError()->message;
                                             });
    }

    // Gives null for an id that the tree does not hold. The callers use the result directly, so
    // they may pass only ids of existing parameters.
    juce::RangedAudioParameter* param (const char* id) { return processor->tree.getParameter (id); }

    juce::String storedUi() { return processor->getUiState(); }

    // Call only while no editor is open: createEditorIfNeeded returns an existing editor, and
    // reset would then delete the very object it was given. The processor is kept between
    // openings, so a second editor starts from the state the first one left.
    void openEditor()
    {
        editor.reset (dynamic_cast<kq::ShellEditor*> (processor->createEditorIfNeeded()));
        editor->setTopLeftPosition (0, 0);
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    /** A "ui" text that is not ASCII, from the page to the state, through a save and a
        restore, and back to the page; then the page's answer carries it back once more. */
    void addUiRoundTrip (const juce::String& name, const juce::String& script, const juce::String& text)
    {
        // `script` is a JavaScript expression and `text` the same string on the native side; the
        // two must agree. The expression uses escapes, so the script itself stays ASCII and only
        // the value it builds is under test. The wait ends when the state holds the text or after
        // 2 s, ahead of the 5 s limit, so that a wrong text is reported by the check with its
        // lengths.
        steps.push_back ({"the page sends a ui text of " + name,
                          [this, script]
                          {
                              // The event travels apart from the evaluation's answer. 'sent' shows
                              // only that the script ran, so the condition has to watch the stored
                              // text as well.
                              evaluate ("window.__JUCE__.backend.emitEvent('kq', {t: 'ui', v: " + script + "}); 'sent'", answer);
                              waitUntil = juce::Time::getMillisecondCounter() + 2000;
                          },
                          [this, text]
                          { return answer == "sent" && (storedUi() == text || juce::Time::getMillisecondCounter() > waitUntil); },
                          5000});
        // Reports lengths and not the text, which can be long. The 8000 emoji should count 8000
        // characters and 32000 bytes, four bytes each in UTF-8, while the accented letter is one
        // character of two bytes.
        steps.push_back ({"check",
                          [this, name, text]
                          {
                              const auto ui = storedUi();
                              check (ui == text, "the state holds the page's " + name + ": " + juce::String (ui.length()) +
                                                     " characters, " + juce::String (ui.getNumBytesAsUTF8()) + " bytes");
                          },
                          [] { return true; }, 0});

        steps.push_back ({"save and restore the state",
                          [this]
                          {
                              // The list was created by the "record pushed states" step, so this
                              // needs a page that has not been reloaded since. Emptying it leaves
                              // only the pushes around this restore to be counted.
                              evaluate ("__kqStates.length = 0; 'cleared'", answer);
                              juce::MemoryBlock chunk;
                              processor->getStateInformation (chunk);
                              // Wiped between save and restore, so that the text found afterwards
                              // can have come only from the saved chunk and not from what the
                              // processor still held.
                              processor->setUiState ({});
                              processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
                              waitUntil = juce::Time::getMillisecondCounter() + 400;
                          },
                          [this] { return answer == "cleared" && juce::Time::getMillisecondCounter() > waitUntil; }, 5000});
        steps.push_back ({"the page reads the restored ui text",
                          [this, script]
                          {
                              // Answers with the number of full pushes, told by their `ui`
                              // property, and whether the last one carries exactly the text. One
                              // correct push gives [1,true]; none gives [0,false], because the
                              // length test comes before the list is indexed.
                              evaluate ("(() => { const full = __kqStates.filter(s => 'ui' in s); const t = " + script +
                                            "; return JSON.stringify([full.length, full.length > 0 && full[full.length - "
                                            "1].ui === t]); })()",
                                        answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back (
            {"check", [this, name] { check (answer == "[1,true]", "one full push brings the page its " + name + ": " + answer); },
             [] { return true; }, 0});
        // Brings the text back as an evaluation result, a different way from the event that
        // carried it in. filter makes a new array, so pop takes nothing out of the recorded list.
        steps.push_back ({"the page answers with the text",
                          [this] { evaluate ("__kqStates.filter(s => 'ui' in s).pop().ui", answer); },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check", [this, name, text] { check (answer == text, "the page's answer is the " + name); },
                          [] { return true; }, 0});
    }

    // The order matters, because steps build on what earlier ones leave: the recorded pushes, the
    // stored window size and its key, the open gestures. Steps named "check" do their work in the
    // action, are done at once and so need no time limit.
    void buildSteps()
    {
        steps.push_back ({"check",
                          [this]
                          {
                              // 2/5 of the 900 x 560 design up to twice it, in whole pixels.
                              const auto* limits = editor->getConstrainer();
                              // The null test comes first, so an editor without a constrainer
                              // fails this check instead of crashing the run.
                              check (limits != nullptr && limits->getMinimumWidth() == 360 && limits->getMinimumHeight() == 224 &&
                                         limits->getMaximumWidth() == 1800 && limits->getMaximumHeight() == 1120,
                                     "the editor's size limits");
                          },
                          [] { return true; }, 0});

        // Has no action, since the page reports by itself once it has loaded. Every script below
        // relies on this. The 30 s allow for the web view starting up, which takes far longer than
        // an answer from a running page.
        steps.push_back ({"page sends ready", [] {}, [this] { return editor->getBridge().isPageReady(); }, 30000});

        steps.push_back ({"page scripts are loaded and hosted",
                          [this]
                          {
                              evaluate (
                                  "JSON.stringify([typeof KQHost, KQHost.active, document.body.classList.contains('hosted'),"
                                  " document.querySelectorAll('.liteKnob').length, document.styleSheets.length])",
                                  answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        // Only the first three values are judged: the host object exists, is active, and the body
        // is marked as hosted. The numbers of knobs and style sheets are printed for the log and
        // may change with the page.
        steps.push_back ({"check", [this] { check (answer.startsWith ("[\"object\",true,true,"), "page globals: " + answer); },
                          [] { return true; }, 0});

        // Scripts are served without a charset: their texts must read the same whatever the view assumes.
        steps.push_back ({"texts of the page's scripts",
                          [this]
                          {
                              // Non-ASCII answers are escaped: only the page's texts are under test here.
                              evaluate ("JSON.stringify([document.querySelector('.liteSeal').textContent, "
                                        "document.querySelector('.liteName span').textContent]).replace(/[^\\x00-\\x7f]/g, "
                                        "c => '\\\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'))",
                                        answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back (
            {"check",
             [this] { check (answer == "[\"Lite \\u00b7 Free\",\"Tide filter \\u00b7 Lite\"]", "seal and tagline: " + answer); },
             [] { return true; }, 0});

        steps.push_back ({"record pushed states",
                          [this]
                          {
                              // setValueNotifyingHost takes a value from 0 to 1, so 1234 is
                              // converted first. It is set before the page starts recording, so
                              // that the pushes recorded afterwards can show it.
                              param ("freq")->setValueNotifyingHost (param ("freq")->convertTo0to1 (1234.0f));
                              // Keeps each push in a global of the page, where later steps look
                              // for the ones they need. The closing 'listening' gives the
                              // evaluation a plain text to return.
                              evaluate ("window.__kqStates = []; window.__JUCE__.backend.addEventListener('kqState', d => "
                                        "window.__kqStates.push(d)); 'listening'",
                                        answer);
                          },
                          [this] { return answer == "listening"; }, 5000});
        steps.push_back ({"wait for pushes", [this] { waitUntil = juce::Time::getMillisecondCounter() + 1000; },
                          [this] { return juce::Time::getMillisecondCounter() > waitUntil; }, 2000});
        steps.push_back ({"read the last push",
                          [this]
                          { evaluate ("JSON.stringify({n: __kqStates.length, s: __kqStates[__kqStates.length - 1]})", answer); },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              // n is the number of pushes recorded and s the last of them. With
                              // none recorded, s is undefined and JSON leaves it out; n is then 0
                              // and the checks fail on empty values.
                              const auto parsed = juce::JSON::parse (answer);
                              const auto state = parsed["s"];
                              const auto p = state["p"];
                              check ((int) parsed["n"] >= 3, "pushes keep coming: " + parsed["n"].toString() + " in 1 s");
                              check (std::abs ((double) p["freq"] - 1234.0) < 0.5,
                                     "p.freq follows the host: " + p["freq"].toString());
                              // The test has not touched res or div, so 35 and 4 are the values a
                              // new instance starts with and must be changed here if those change.
                              // bypass has to arrive as true or false, not as a number.
                              check (std::abs ((double) p["res"] - 35.0) < 1e-3 && (int) p["div"] == 4 && p["bypass"].isBool(),
                                     "p carries res, div and bypass: " + juce::JSON::toString (p, true));
                              check (state["x"]["type"].toString() == "meter", "x is the engine's telemetry");
                              check (state.hasProperty ("clip") && state.hasProperty ("bpm") && state.hasProperty ("hasPos"),
                                     "state carries clip, bpm and hasPos");
                              // The `ui` property marks a full push. The later steps filter on it,
                              // so they would miscount if periodic pushes carried it as well.
                              check (!state.hasProperty ("ui"), "a periodic push carries no ui");
                          },
                          [] { return true; }, 0});

        steps.push_back ({"restore a state: the next push is full",
                          [this]
                          {
                              // Restoring what was just saved alters no value. What is tested is
                              // that the restore alone makes the next push a full one.
                              juce::MemoryBlock chunk;
                              processor->getStateInformation (chunk);
                              processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
                              waitUntil = juce::Time::getMillisecondCounter() + 300;
                          },
                          [this] { return juce::Time::getMillisecondCounter() > waitUntil; }, 2000});
        steps.push_back ({"read the full push",
                          [this]
                          {
                              evaluate ("JSON.stringify(__kqStates.filter(s => 'ui' in s).map(s => [typeof s.ui, s.sr, "
                                        "s.standalone]))",
                                        answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        // Compared as a whole, so a second full push fails just as a missing one does. Each entry
        // holds the type of ui, the sample rate given to prepareToPlay and whether the effect runs
        // standalone.
        steps.push_back (
            {"check", [this] { check (answer == "[[\"string\",48000,false]]", "one full push after the restore: " + answer); },
             [] { return true; }, 0});

        steps.push_back ({"the page sets a parameter",
                          [this]
                          {
                              // The page sends values in the parameter's own units, 77 and not a
                              // fraction from 0 to 1. The check therefore converts the parameter's
                              // value back before comparing.
                              evaluate ("window.__JUCE__.backend.emitEvent('kq', {t: 'set', id: 'res', v: 77}); 'sent'", answer);
                              waitUntil = juce::Time::getMillisecondCounter() + 300;
                          },
                          [this] { return answer == "sent" && juce::Time::getMillisecondCounter() > waitUntil; }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              const auto res = param ("res")->convertFrom0to1 (param ("res")->getValue());
                              check (std::abs (res - 77.0f) < 1e-3f, "res moved by the page: " + juce::String (res));
                          },
                          [] { return true; }, 0});

        steps.push_back ({"served files and their types",
                          [this]
                          {
                              // The fetches finish later, so the script leaves their joined result
                              // in a global and answers 'fetching' at once. Each fetch turns its
                              // own failure into a text, since a single rejection would otherwise
                              // make Promise.all drop all five. The answers keep the order of the
                              // names, which the check relies on.
                              evaluate (
                                  "window.__kqFetch = ''; Promise.all(['index.html', 'kq-host.js', 'kq-lite.css', "
                                  "'Italiana-n400.woff2', 'nothing.js'].map(n => fetch(n).then(r => r.arrayBuffer().then(b => "
                                  "n + ' ' + r.status + ' ' + r.headers.get('content-type') + ' ' + b.byteLength), e => n + "
                                  "' failed'))).then(a => window.__kqFetch = a.join('|')); 'fetching'",
                                  answer);
                          },
                          [this] { return answer == "fetching"; }, 5000});
        steps.push_back ({"collect",
                          [this]
                          {
                              fetched = {};
                              pollFetch();
                          },
                          [this] { return fetched.isNotEmpty(); }, 8000});
        steps.push_back ({"check",
                          [this]
                          {
                              const auto files = juce::StringArray::fromTokens (fetched, "|", "");
                              // An index past the end of a StringArray gives an empty string, so
                              // with fewer answers the checks below fail without reading out of
                              // bounds.
                              check (files.size() == 5, "five answers: " + fetched);
                              check (files[0].startsWith ("index.html 200 text/html"), files[0]);
                              check (files[1].startsWith ("kq-host.js 200 text/javascript"), files[1]);
                              check (files[2].startsWith ("kq-lite.css 200 text/css"), files[2]);
                              // Matched whole, byte count included, so a font that arrives cut
                              // short or re-encoded as text fails. Replacing the font file means
                              // updating 10100.
                              check (files[3] == "Italiana-n400.woff2 200 font/woff2 10100", files[3]);
                              // Passes for a refused fetch ("nothing.js failed") as well as for an
                              // answer with any status other than 200.
                              check (!files[4].contains (" 200 "), "an unknown file is not served: " + files[4]);
                          },
                          [] { return true; }, 0});

        steps.push_back ({"navigation away is refused",
                          [this]
                          {
                              // Tries both ways out: a new window, and this view itself moving to
                              // another address.
                              evaluate ("window.open('https://example.com/'); location.href = 'https://example.com/'; 'tried'",
                                        answer);
                              // Navigation would not happen at once. Without this wait, the next
                              // step could read the old address before a navigation had taken
                              // effect and pass wrongly.
                              waitUntil = juce::Time::getMillisecondCounter() + 800;
                          },
                          [this] { return answer.isNotEmpty() && juce::Time::getMillisecondCounter() > waitUntil; }, 5000});
        steps.push_back ({"where is the page", [this] { evaluate ("location.href + ' ' + typeof KQHost", answer); },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              // The address alone would not show that the page still works, so the
                              // answer must also end in "object", the type of the page's KQHost.
                              check (answer.startsWith (juce::WebBrowserComponent::getResourceProviderRoot()) &&
                                         answer.endsWith ("object"),
                                     "still on the stored page: " + answer);
                          },
                          [] { return true; }, 0});

        // Added only when the environment variable names a file to write. The crop starts at +0+0
        // because openEditor puts the window in the screen's top left corner.
        if (const auto shot = juce::SystemStats::getEnvironmentVariable ("KQ_EDITOR_SCREENSHOT", {}); shot.isNotEmpty())
        {
            steps.push_back ({"screenshot",
                              [this, shot]
                              {
                                  screenshot.start (juce::StringArray{"import", "-window", "root", "-crop",
                                                                      juce::String (editor->getWidth()) + "x" +
                                                                          juce::String (editor->getHeight()) + "+0+0",
                                                                      shot});
                              },
                              [this] { return !screenshot.isRunning(); }, 10000});
        }

        // Text that is not ASCII crosses between page and native side byte for byte.
        addUiRoundTrip ("e with acute accent", "'\\u00e9'", juce::String::charToString (0xe9));
        // The three texts take two, three and four bytes a character in UTF-8. The emoji also need
        // two UTF-16 units each in JavaScript, so 8000 of them make a string of length 16000
        // there.
        addUiRoundTrip ("CJK character", "'\\u4e2d'", juce::String::charToString (0x4e2d));
        addUiRoundTrip ("8000 emoji", "'\\u{1F600}'.repeat(8000)",
                        juce::String::repeatedString (juce::String::charToString (0x1F600), 8000));
        // Asked after the longest text has passed through. The product 42 shows that the page
        // still runs scripts and does not merely hold its globals.
        steps.push_back ({"the page still answers", [this] { evaluate ("JSON.stringify([typeof KQHost, 6 * 7])", answer); },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back (
            {"check", [this] { check (answer == "[\"object\",42]", "the page answers: " + answer); }, [] { return true; }, 0});

        steps.push_back ({"choose 125 % in the window-size menu",
                          [this]
                          {
                              // Setting the value from a script fires no change event, so the
                              // script sends one itself, as a user's choice would. It then lists
                              // the stored entries under the prefix 'kqwin2.', since the test does
                              // not know the rest of the key.
                              evaluate ("(() => { const m = document.getElementById('winSize'); m.value = '1.25'; "
                                        "m.dispatchEvent(new Event('change')); return JSON.stringify(Object.keys(localStorage)"
                                        ".filter(k => k.startsWith('kqwin2.')).map(k => [k, localStorage.getItem(k)])); })()",
                                        answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              const auto stored = juce::JSON::parse (answer);
                              check (stored.size() == 1 && stored[0][1].toString() == "1.25",
                                     "the choice is in the page's local storage: " + answer);
                              // Kept for the steps that reopen the editor or open others, which
                              // read this entry to compare the stored choice with what the menu
                              // shows.
                              windowSizeKey = stored[0][0].toString();
                          },
                          [] { return true; }, 0});

        steps.push_back ({"two knobs grabbed by the page",
                          [this]
                          {
                              // Each grab with v true opens a change gesture. No release follows,
                              // so both are still open when the editor is closed in the next step.
                              evaluate ("window.__JUCE__.backend.emitEvent('kq', {t: 'grab', id: 'freq', v: true});"
                                        "window.__JUCE__.backend.emitEvent('kq', {t: 'grab', id: 'res', v: true}); 'grabbed'",
                                        answer);
                              waitUntil = juce::Time::getMillisecondCounter() + 300;
                          },
                          [this] { return answer == "grabbed" && juce::Time::getMillisecondCounter() > waitUntil; }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              // Read just before closing, so that only what the closing itself
                              // causes is counted: no gesture begun, two ended. The page is gone
                              // by then, so the native side has to end them, or the host would
                              // take both knobs as still held.
                              const auto begunBefore = gestures.begun, endedBefore = gestures.ended;
                              editor.reset();
                              check (gestures.begun - begunBefore == 0 && gestures.ended - endedBefore == 2,
                                     "closing the editor ends both open gestures: " +
                                         juce::String (gestures.ended - endedBefore));
                          },
                          [] { return true; }, 0});

        // A new opening starts a new web view helper: what the page stored is found again.
        steps.push_back (
            {"open the editor again", [this] { openEditor(); }, [this] { return editor->getBridge().isPageReady(); }, 30000});
        steps.push_back ({"read the window-size menu",
                          [this]
                          {
                              evaluate ("JSON.stringify([document.getElementById('winSize').value, localStorage.getItem('" +
                                            windowSizeKey + "')])",
                                        answer);
                          },
                          [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              // The first value is what the menu shows and the second what the
                              // storage holds. They agree here because the editor was last set to
                              // 125 %; the two-instance steps below make them differ.
                              check (answer == "[\"1.25\",\"1.25\"]",
                                     "the next opening keeps the choice, and the menu shows the size it opened at: " + answer);
                              const auto storage = kq::webViewDataFolder().getChildFile ("localstorage");
                              check (storage.getNumberOfChildFiles (juce::File::findFiles) > 0,
                                     "the page's local storage is in the data folder: " + storage.getFullPathName());
                          },
                          [] { return true; }, 0});

        // Comes last because it closes the main editor and does not open it again.
        addTwoInstances();
    }

    /** Asks one editor's page the script until its answer satisfies ok. */
    void addPoll (const juce::String& name, Instance& on, const juce::String& script,
                  std::function<bool (const juce::String&)> ok, int timeoutMs)
    {
        // The action asks once and the condition asks again after each answer that does not
        // satisfy `ok`. As evaluate empties the answer, the condition then waits for the new one,
        // so no more than one question is open at a time. The instance is held by reference, so it
        // must be a member and not a local.
        steps.push_back ({name, [this, &on, script] { evaluate (*on.editor, script, answer); },
                          [this, &on, script, ok]
                          {
                              if (answer.isEmpty())
                                  return false;
                              if (ok (answer))
                                  return true;
                              evaluate (*on.editor, script, answer);
                              return false;
                          },
                          timeoutMs});
    }

    /** The size menu of each of two instances, saved at different window scales, shows its own
        editor's size, not the choice that the instances share; any entry chosen asks for its
        size, and opening asks for none. */
    void addTwoInstances()
    {
        // The steps take copies of these two helpers, because the locals are gone by the time a
        // step runs. The target is an argument here so that two menus can be read at the same time
        // without overwriting each other.
        const auto readMenu = [this] (Instance& on, juce::String& into)
        {
            evaluate (*on.editor,
                      "JSON.stringify([document.getElementById('winSize').value, localStorage.getItem('" + windowSizeKey + "')])",
                      into);
        };
        const auto choose = [this] (Instance& on, const char* value)
        {
            evaluate (*on.editor,
                      juce::String ("(() => { const m = document.getElementById('winSize'); m.value = '") + value +
                          "'; m.dispatchEvent(new Event('change')); return 'chosen'; })()",
                      answer);
        };

        steps.push_back ({"open two more editors, saved at 125 % and 75 %",
                          [this]
                          {
                              // The main editor closes first, leaving only the two instances on
                              // screen. The second sits at y 740, below the first one's 700
                              // pixels.
                              editor.reset();
                              first.open (1.25, 0, 0);
                              second.open (0.75, 0, 740);
                          },
                          [this] { return first.editor->getBridge().isPageReady() && second.editor->getBridge().isPageReady(); },
                          30000});
        // Gives a size request made late in the opening time to arrive, so that the check for zero
        // requests below means something.
        steps.push_back ({"let them settle", [this] { waitUntil = juce::Time::getMillisecondCounter() + 800; },
                          [this] { return juce::Time::getMillisecondCounter() > waitUntil; }, 2000});
        steps.push_back ({"read both menus",
                          [this, readMenu]
                          {
                              // The two answers may come in either order, so each has its own text
                              // and the step waits for both.
                              readMenu (first, firstMenu);
                              readMenu (second, answer);
                          },
                          [this] { return firstMenu.isNotEmpty() && answer.isNotEmpty(); }, 5000});
        steps.push_back (
            {"check",
             [this]
             {
                 check (firstMenu == "[\"1.25\",\"1.25\"]", "the 125 % editor's menu shows 125 %: " + firstMenu);
                 // The 75 % editor is the telling case: a menu filled from the shared storage
                 // would show 1.25 in both editors.
                 check (answer == "[\"0.75\",\"1.25\"]", "the 75 % editor's menu shows 75 %, not the shared choice: " + answer);
                 check (first.size() == "1125x700" && second.size() == "675x420",
                        "both keep their saved sizes: " + first.size() + ", " + second.size());
                 check (first.zooms == 0 && second.zooms == 0,
                        "opening asks for no window size: " + juce::String (first.zooms) + ", " + juce::String (second.zooms));
             },
             [] { return true; }, 0});

        // The entry that the shared choice holds was the one shown, and so could not be chosen.
        steps.push_back ({"the 75 % editor chooses 125 %", [this, choose] { choose (second, "1.25"); },
                          [this] { return answer == "chosen" && second.size() == "1125x700"; }, 5000});
        // Each choice overwrites the shared entry, so the storage now holds 0.75 until the other
        // editor makes its own choice below.
        steps.push_back ({"the 75 % editor chooses 75 % again", [this, choose] { choose (second, "0.75"); },
                          [this] { return answer == "chosen" && second.size() == "675x420"; }, 5000});
        addPoll (
            "its menu follows", second, "document.getElementById('winSize').value",
            [] (const juce::String& a) { return a == "0.75"; }, 5000);
        // A real menu fires no change for the entry it shows; a request for it is for the size
        // the editor has, and moves nothing.
        steps.push_back ({"the 125 % editor chooses the entry it shows", [this, choose] { choose (first, "1.25"); },
                          [this] { return answer == "chosen" && first.zooms == 1; }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              // Two requests, one for each choice, and the processor keeps the
                              // last scale, the value that a new opening starts from.
                              check (second.zooms == 2 && std::abs (second.processor->winScale.load() - 0.75) < 1e-9,
                                     "each choice asked for its size: " + juce::String (second.zooms) + " requests, scale " +
                                         juce::String (second.processor->winScale.load()));
                              check (first.size() == "1125x700", "a request for its own size keeps it: " + first.size());
                          },
                          [] { return true; }, 0});

        // The host resizes the window: the menu follows and nothing is asked. After a reload it
        // still shows the window's size, not the choice stored last (125 %, made above).
        steps.push_back (
            {"the host resizes the 125 % editor to 110 %", [this] { first.editor->setSize (990, 616); }, [] { return true; }, 0});
        // The page learns of the new size only some time after setSize returns, so the menu is
        // asked repeatedly. 990 / 900 and 616 / 560 both give 1.1, which matches an entry.
        addPoll (
            "its menu follows", first, "document.getElementById('winSize').value",
            [] (const juce::String& a) { return a == "1.1"; }, 5000);
        steps.push_back ({"reload its page",
                          [this]
                          {
                              // The reload is put off with a timer so that the script can still
                              // return its answer. The flag is set on the old window object and
                              // disappears with it, which lets the next step tell the new page
                              // from the old one.
                              evaluate (*first.editor,
                                        "window.__kqBeforeReload = true; setTimeout(() => location.reload(), 0); 'reloading'",
                                        answer);
                              waitUntil = juce::Time::getMillisecondCounter() + 1000;
                          },
                          [this] { return answer == "reloading" && juce::Time::getMillisecondCounter() > waitUntil; }, 5000});
        // All three must hold: the flag is gone, the host object exists and it has started. While
        // the page is loading, a false or an error text simply leads to another try.
        addPoll (
            "the page is back", first, "String(window.__kqBeforeReload !== true && !!window.KQHost && KQHost.started)",
            [] (const juce::String& a) { return a == "true"; }, 30000);
        steps.push_back (
            {"read its menu", [this, readMenu] { readMenu (first, answer); }, [this] { return answer.isNotEmpty(); }, 5000});
        steps.push_back ({"check",
                          [this]
                          {
                              const auto menu = juce::JSON::parse (answer);
                              // The stored choice must exist and differ from 1.1. If the two were
                              // equal, the check could not tell which of them the menu took its
                              // value from.
                              check (menu[0].toString() == "1.1" && menu[1].toString().isNotEmpty() &&
                                         menu[1].toString() != "1.1",
                                     "after a reload the menu shows the window's 110 %, not the stored choice: " + answer);
                              // The one request is still the choice of 125 % made earlier, so the
                              // host's resize and the reload have added none.
                              check (first.zooms == 1 && first.size() == "990x616",
                                     "neither the resize nor the reload asks for a window size: " + juce::String (first.zooms));
                          },
                          [] { return true; }, 0});

        // A size that no entry matches shows none, so that each entry is a change and asks.
        steps.push_back (
            {"the host resizes it freely to 117 %", [this] { first.editor->setSize (1053, 655); }, [] { return true; }, 0});
        // selectedIndex is -1 when a menu has no entry selected. The size is 1.17 times the
        // design: 900 gives 1053, and 560 gives 655.2, taken as 655.
        addPoll (
            "no entry shows", first, "String(document.getElementById('winSize').selectedIndex)",
            [] (const juce::String& a) { return a == "-1"; }, 5000);
        steps.push_back ({"it chooses 110 %", [this, choose] { choose (first, "1.1"); },
                          [this] { return answer == "chosen" && first.size() == "990x616"; }, 5000});
        steps.push_back ({"check", [this] { check (first.zooms == 2, "the choice asked once: " + juce::String (first.zooms)); },
                          [] { return true; }, 0});
    }

    // Asks for the global that the fetch script fills and, while it is empty or the evaluation
    // fails, asks again 100 ms later. The message loop stays free in between, which the page's
    // requests need to be served. The step's 8 s limit covers the whole wait.
    void pollFetch()
    {
        editor->getWebView()->evaluateJavascript ("window.__kqFetch",
                                                  [this] (juce::WebBrowserComponent::EvaluationResult r)
                                                  {
                                                      if (const auto* v = r.getResult();
                                                          v != nullptr && v->toString().isNotEmpty())
                                                          fetched = v->toString();
                                                      else
                                                          juce::Timer::callAfterDelay (100, [this] { pollFetch(); });
                                                  });
    }

    std::unique_ptr<kq::ShellProcessor> processor;
    std::unique_ptr<kq::ShellEditor> editor;
    // The time a waiting step holds out for, on the millisecond counter. All steps share it, so
    // each one that uses it sets it in its own action.
    juce::uint32 waitUntil = 0;
    // Members, because the web view's callbacks write to them after the step that asked has
    // returned. `firstMenu` is separate from `answer` only so that two menus can be read together.
    juce::String answer, fetched, windowSizeKey, firstMenu;
    // Held by value and never moved: steps refer to them by reference, and each one's bridge
    // callback holds its address.
    Instance first, second;
    juce::ChildProcess screenshot;
    GestureCounter gestures;
};
} // namespace

int main (int argc, char* argv[]) { return kqtest::runTestApp<EndToEnd> ("Editor end-to-end", argc, argv); }
