/* A shared library that is no plugin: it exports a function, but not the plugin entry. */
#ifdef _WIN32
#define EXPORTED __declspec(dllexport)
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

EXPORTED int mox_not_the_entry(void) { return 18; }
