// An XEmbedComponent answers a resize of its embedded window (the web view's helper resizing its
// own) with a call queued on the message loop. The component can be deleted before that call runs:
// a host closes the editor just after the web view was placed or resized. The call must then do
// nothing. The program is built with AddressSanitizer, which stops it at the first use of the
// freed component, so the fault shows on every run rather than as an occasional crash.

// GoogleTest before Xlib's headers, whose macros (None, Bool) would rename its names.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_events/native/juce_EventLoopInternal_linux.h>

#ifndef __SANITIZE_ADDRESS__
#error "XEmbedLifetime finds the use of a freed component only when built with AddressSanitizer"
#endif

namespace kqhost
{
void installXErrorHandler();
}

namespace
{
using Size = juce::Point<int>;

/** A window of another X client, as the web view's helper makes one. */
class ClientWindow
{
public:
    explicit ClientWindow (Size size) : display (XOpenDisplay (nullptr))
    {
        if (display != nullptr)
        {
            window =
                XCreateSimpleWindow (display, DefaultRootWindow (display), 0, 0, (unsigned) size.x, (unsigned) size.y, 0, 0, 0);
            XSync (display, False);
        }
    }

    ~ClientWindow()
    {
        if (display == nullptr)
            return;
        XDestroyWindow (display, window);
        XCloseDisplay (display);
    }

    ClientWindow (const ClientWindow&) = delete;
    ClientWindow& operator= (const ClientWindow&) = delete;

    /** Resizes the window, as its own client does; done at the server when this returns. */
    void resize (Size size)
    {
        XResizeWindow (display, window, (unsigned) size.x, (unsigned) size.y);
        XSync (display, False);
    }

    Size size() const
    {
        XWindowAttributes attributes{};
        XGetWindowAttributes (display, window, &attributes);
        return {attributes.width, attributes.height};
    }

    ::Display* const display;
    ::Window window = 0;
};

class XEmbedLifetime : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // JUCE outside an application installs no X error handler, and Xlib's own ends the program.
        kqhost::installXErrorHandler();

        juceDisplay = juce::XWindowSystem::getInstance()->getDisplay();
        ASSERT_NE (juceDisplay, nullptr) << "no X display";
        ASSERT_NE (client.display, nullptr) << "no X display for the client";

        window.setBounds (0, 0, 400, 300);
        window.addToDesktop (0);
        window.setVisible (true);

        // Made from the client's window, as the web view does with its helper's.
        embed = std::make_unique<juce::XEmbedComponent> (client.window, false, false);
        window.addAndMakeVisible (*embed);
        embed->setBounds (0, 0, 320, 240);
        runLoop();

        placed = clientSize();
        ASSERT_GE (placed.x, 300) << "the client window was not given the component's size";
    }

    void TearDown() override
    {
        embed.reset();
        window.removeFromDesktop();
        runLoop();
    }

    /** The client window's size at the server, after everything JUCE asked of it. */
    Size clientSize()
    {
        XSync (juceDisplay, False);
        return client.size();
    }

    /** Hands JUCE everything its X connection has received, as a host's run loop does when the
        connection is ready; calls that JUCE queues meanwhile stay queued. */
    void readXEvents()
    {
        XSync (juceDisplay, False);
        ASSERT_GT (XEventsQueued (juceDisplay, QueuedAlready), 0) << "the resize sent JUCE nothing";
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (ConnectionNumber (juceDisplay));
        ASSERT_EQ (XEventsQueued (juceDisplay, QueuedAlready), 0) << "JUCE left X events unread";
    }

    /** Runs the message loop (X events and queued calls alike) until nothing more arrives. Each
        of JUCE's callbacks reads only what is there, so all of them are called every round. */
    void runLoop()
    {
        for (int round = 0; round < 50; ++round)
        {
            XSync (juceDisplay, False);
            const auto more = XEventsQueued (juceDisplay, QueuedAlready) > 0;

            for (const auto fd : juce::LinuxEventLoopInternal::getRegisteredFds())
                juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (fd);

            if (!more && round > 2)
                break;
        }
        XSync (juceDisplay, False);
    }

    ::Display* juceDisplay = nullptr;
    ClientWindow client{{200, 100}};
    juce::Component window;
    std::unique_ptr<juce::XEmbedComponent> embed;
    Size placed;
};

// What the next case rests on: JUCE answers a resize of the client with a queued call, not at
// once, and that call gives the client back the component's size.
TEST_F (XEmbedLifetime, AClientResizeIsUndoneByAQueuedCall)
{
    const Size resized{placed.x / 2, placed.y / 2};
    client.resize (resized);
    readXEvents();
    EXPECT_EQ (clientSize(), resized) << "the resize was answered at once";

    runLoop();
    EXPECT_EQ (clientSize(), placed) << "the client window kept the size it gave itself";
}

TEST_F (XEmbedLifetime, ACallQueuedBeforeTheComponentGoesDoesNothing)
{
    const Size resized{placed.x / 2, placed.y / 2};
    client.resize (resized);
    readXEvents();
    ASSERT_EQ (clientSize(), resized);

    embed.reset();
    runLoop();

    EXPECT_EQ (clientSize(), resized) << "something resized the client window after its component went";
}

} // namespace
