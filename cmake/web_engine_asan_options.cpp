// The engine's own code deletes some objects through a base of another size; that is Chromium's
// habit, not a fault of ours, and it would stop every sanitized program that shows a web view.
// The sanitizer asks only the program itself for its defaults, so every program that links the
// web view compiles this file (not the library, which may be shared).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) && !defined(__SANITIZE_ADDRESS__)
#define __SANITIZE_ADDRESS__ 1 // clang's name for it
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char *__asan_default_options()
{
    return "new_delete_type_mismatch=0";
}
#endif
