// What the CLI alone needs from the host: the standard streams set up for UTF-8 text. One
// implementation per platform (HostPosix.cpp, HostWin32.cpp), chosen by the build; the operating
// system's services themselves are in platform/.
#pragma once

namespace qvcli::host {

// Sets the standard output and error streams up for UTF-8 text: on Windows a stream that is a
// console writes through the console's wide form, so every character shows; elsewhere nothing
// changes. Called once, first thing in main().
void PrepareStreams();

}  // namespace qvcli::host
