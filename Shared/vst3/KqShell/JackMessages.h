#pragma once

namespace kq
{

/** Keeps libjack from printing its messages.

    Each time JUCE's JACK device type looks for a server that is not running, libjack prints
    five lines to stderr: at every start of the standalone program and whenever its audio
    settings open. JUCE tells the user itself, by the JACK device type offering no devices.
    libjack's message functions belong to the whole process, so only a program that owns its
    process (the standalone program) sets them; a plug-in would take them from its host. To be
    called before the first device scan; nothing happens where libjack is not installed.
*/
void quietenJackMessages();

} // namespace kq
