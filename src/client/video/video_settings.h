#pragma once
// Settings the video area changes while the operator works (the live pages' layout):
// a change is the area's at once, and its file is written on a worker once after a
// run of changes (the last value), never on the GUI thread; what is still to be
// written is written when a page goes and at the program's end.
namespace fdvideo {

class DeferredSettings {
public:
    // GUI thread: the value is kept and its write is queued.
    static void Write(int item, int value);
    // The value waiting for its write, else the settings' own.
    static int Read(int item);
    // Writes what waits now (after a write under way); the caller is held up for it.
    static void Flush();
    // Values waiting for their write.
    static int Pending();
};

}  // namespace fdvideo
