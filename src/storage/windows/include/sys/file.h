// flock() is in storage/windows/posix_files.h, which the Windows build
// forces into every source that includes this.
#pragma once
