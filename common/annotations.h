/*
 * Gives short names to clang's thread-safety attributes, so that lock types, guarded data and
 * functions can declare their locking rules. They add no locking at run time.
 */
#pragma once

// Thread-safety annotations, checked by clang's -Wthread-safety; empty elsewhere.
#if defined(__clang__)
#define WIKI_ATTRIBUT(x) __attribute__((x))
#else
#define WIKI_ATTRIBUT(x)
#endif
#define CAPABILITY(x) WIKI_ATTRIBUT(capability(x))
#define SCOPED_CAPABILITY WIKI_ATTRIBUT(scoped_lockable)
#define GUARDED_BY(x) WIKI_ATTRIBUT(guarded_by(x))
// For a pointer: guards the data it points to, whereas GUARDED_BY guards the variable itself.
#define PT_GUARDED_BY(x) WIKI_ATTRIBUT(pt_guarded_by(x))
#define REQUIRES(...) WIKI_ATTRIBUT(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) WIKI_ATTRIBUT(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) WIKI_ATTRIBUT(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) WIKI_ATTRIBUT(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) WIKI_ATTRIBUT(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) WIKI_ATTRIBUT(release_shared_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) WIKI_ATTRIBUT(try_acquire_capability(__VA_ARGS__))
#define ACQUIRED_AFTER(...) WIKI_ATTRIBUT(acquired_after(__VA_ARGS__))
#define ACQUIRED_BEFORE(...) WIKI_ATTRIBUT(acquired_before(__VA_ARGS__))
// The caller must not hold the lock, typically because the function takes it itself.
#define EXCLUDES(...) WIKI_ATTRIBUT(locks_excluded(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) WIKI_ATTRIBUT(assert_capability(x))
#define ASSERT_SHARED_CAPABILITY(x) WIKI_ATTRIBUT(assert_shared_capability(x))
#define LOCK_RETURNED(x) WIKI_ATTRIBUT(lock_returned(x))
// Turns the check off inside one function, whose locking then rests on its author.
#define NO_THREAD_SAFETY_ANALYSIS WIKI_ATTRIBUT(no_thread_safety_analysis)
