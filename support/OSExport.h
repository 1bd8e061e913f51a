/* What marks a declaration of the installed headers as the library's public
 * interface. A shared build exports these names and hides every other
 * (OSSUPPORT_SHARED, given to its users by the CMake package); a static
 * build needs no mark on Windows. Plain C, for the C header beside it. */
#ifndef OSEXPORT_H
#define OSEXPORT_H

#ifndef OSSUPPORT_API
#if defined(_WIN32) && defined(OSSUPPORT_SHARED)
#if defined(OSSUPPORT_BUILDING)
#define OSSUPPORT_API __declspec(dllexport)
#else
#define OSSUPPORT_API __declspec(dllimport)
#endif
#elif !defined(_WIN32) && (defined(__GNUC__) || defined(__clang__))
#define OSSUPPORT_API __attribute__((visibility("default")))
#else
#define OSSUPPORT_API
#endif
#endif

#endif /* OSEXPORT_H */
