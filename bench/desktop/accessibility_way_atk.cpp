// One root object through atk-bridge: what the adaptor costs a program to start.
#include <atk-bridge.h>
#include <atk/atk.h>
#include <sys/resource.h>
#include <time.h>
#include <cstdio>
#include <cstring>

static AtkObject* root;
// ATK calls this hook whenever it wants the root, so main fills root before the adaptor starts.
static AtkObject* GetRoot() {
    return root;
}
static const gchar* Toolkit() {
    return "probe";
}
static double Ms() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    // 2 s and 500000000 ns give 2500 ms.
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    // With none the adaptor is skipped, leaving a baseline for time and memory.
    const bool none = argc > 1 && !std::strcmp(argv[1], "none");
    const double start = Ms();
    // The hooks go into the AtkUtil class itself and must be there before the adaptor asks ATK for
    // its root.
    AtkUtilClass* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
    util->get_root = GetRoot;
    util->get_toolkit_name = Toolkit;
    util->get_toolkit_version = Toolkit;
    root = ATK_OBJECT(g_object_new(ATK_TYPE_OBJECT, nullptr));
    atk_object_set_name(root, "probe");
    atk_object_set_role(root, ATK_ROLE_APPLICATION);
    const double before = Ms();
    if (!none) atk_bridge_adaptor_init(nullptr, nullptr);
    const double after = Ms();
    // What the adaptor still has queued: the registration's replies.
    for (int i = 0; i < 50 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    // The peak includes what the loop above allocated, though the init time was taken before it.
    rusage use;
    getrusage(RUSAGE_SELF, &use);
    std::printf("atk-bridge init %.2f ms (setup %.2f), max RSS %ld kB\n", after - before,
                before - start, use.ru_maxrss);
}
