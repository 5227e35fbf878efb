// GoogleTest's own settings for the 32-bit Windows test build (cmake/QvTesting.cmake puts this
// folder first on its include path).
//
// Our tests run on one thread. GoogleTest's thread-safe mode on Windows starts a watcher thread at
// the first failed or skipped check, to clear per-thread results when a thread ends. Under the
// 32-bit Wine run through a user-mode emulator (qemu-i386) a GoogleTest program with that thread
// dies at that check inside the emulated Wine ("wine client error: write: Bad file descriptor",
// then a crash), with none of our code in it, so one skipped test took every test after it along.
// With this, GoogleTest keeps its results without threads, and the same executables run natively
// and under emulation.
#ifndef QV_GTEST_CUSTOM_PORT_H
#define QV_GTEST_CUSTOM_PORT_H

#define GTEST_IS_THREADSAFE 0

// The Windows death tests own kernel handles through this class, which GoogleTest declares only in
// its thread-safe mode; the same declaration, defined in AutoHandle.cpp.
namespace testing {
namespace internal {
class AutoHandle {
  public:
    typedef void* Handle;
    AutoHandle();
    explicit AutoHandle(Handle handle);
    ~AutoHandle();
    AutoHandle(const AutoHandle&) = delete;
    AutoHandle& operator=(const AutoHandle&) = delete;

    Handle Get() const;
    void Reset();
    void Reset(Handle handle);

  private:
    bool IsCloseable() const;
    Handle handle_;
};
}  // namespace internal
}  // namespace testing

#endif  // QV_GTEST_CUSTOM_PORT_H
