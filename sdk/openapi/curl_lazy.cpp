// libcurl, loaded when the first transfer needs it rather than when the process starts.
// Debian's libcurl brings some thirty shared objects with it (RTMP, LDAP, SSH, Kerberos,
// GnuTLS); loading and relocating them before the plugin handshake cost about a quarter of the
// start-up time, and many runs (validate, a plan with nothing to read) never make a request.
// The entry points used in this tree are defined here with libcurl's own signatures and
// forward to the library opened on first use. A library that cannot be opened makes every
// constructor return null and every other call fail, which the callers already report.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>
#include <type_traits>

namespace {

// Every libcurl function called in this tree.
#define SDK_CURL_FUNCTIONS(X)                                                       \
  X(CURLcode, curl_global_init, (long))                                             \
  X(const char*, curl_easy_strerror, (CURLcode))                                    \
  X(const char*, curl_multi_strerror, (CURLMcode))                                  \
  X(CURL*, curl_easy_init, (void))                                                  \
  X(void, curl_easy_cleanup, (CURL*))                                               \
  X(void, curl_easy_reset, (CURL*))                                                 \
  X(CURLcode, curl_easy_perform, (CURL*))                                           \
  X(CURLcode, curl_easy_pause, (CURL*, int))                                        \
  X(CURLcode, curl_easy_setopt, (CURL*, CURLoption, ...))                           \
  X(CURLcode, curl_easy_getinfo, (CURL*, CURLINFO, ...))                            \
  X(CURLM*, curl_multi_init, (void))                                                \
  X(CURLMcode, curl_multi_cleanup, (CURLM*))                                        \
  X(CURLMcode, curl_multi_setopt, (CURLM*, CURLMoption, ...))                       \
  X(CURLMcode, curl_multi_add_handle, (CURLM*, CURL*))                              \
  X(CURLMcode, curl_multi_remove_handle, (CURLM*, CURL*))                           \
  X(CURLMcode, curl_multi_perform, (CURLM*, int*))                                  \
  X(CURLMcode, curl_multi_poll, (CURLM*, struct curl_waitfd*, unsigned, int, int*)) \
  X(CURLMcode, curl_multi_wakeup, (CURLM*))                                         \
  X(CURLMsg*, curl_multi_info_read, (CURLM*, int*))                                 \
  X(CURLSH*, curl_share_init, (void))                                               \
  X(CURLSHcode, curl_share_cleanup, (CURLSH*))                                      \
  X(CURLSHcode, curl_share_setopt, (CURLSH*, CURLSHoption, ...))                    \
  X(struct curl_slist*, curl_slist_append, (struct curl_slist*, const char*))       \
  X(void, curl_slist_free_all, (struct curl_slist*))

struct Api {
  void* lib = nullptr;
  const char* loadError = nullptr;
#define SDK_CURL_POINTER(ret, name, params) ret(*name) params = nullptr;
  SDK_CURL_FUNCTIONS(SDK_CURL_POINTER)
#undef SDK_CURL_POINTER
};

const Api& api() {
  static Api a;
  static std::once_flag once;
  std::call_once(once, [] {
    a.lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (a.lib == nullptr) {
      a.loadError = dlerror();
      return;
    }
    bool complete = true;
#define SDK_CURL_RESOLVE(ret, name, params)                      \
  a.name = reinterpret_cast<ret(*) params>(dlsym(a.lib, #name)); \
  complete = complete && a.name != nullptr;
    SDK_CURL_FUNCTIONS(SDK_CURL_RESOLVE)
#undef SDK_CURL_RESOLVE
    if (!complete) {
      // An older libcurl without one of the calls: use none of it rather than crash midway.
      dlclose(a.lib);
      a = Api{};
      a.loadError = "libcurl.so.4 lacks a function this program calls";
    }
  });
  return a;
}

// The variadic setters take one argument whose type the option's number range declares.
enum class ArgType { Long, Pointer, OffT };
ArgType easyOptionArg(CURLoption option) {
  int o = static_cast<int>(option);
  if (o >= CURLOPTTYPE_OFF_T && o < CURLOPTTYPE_BLOB) return ArgType::OffT;
  if (o >= CURLOPTTYPE_OBJECTPOINT) return ArgType::Pointer;
  return ArgType::Long;
}

// The loaded function's answer, or `unloaded` when the library did not load (no handle can
// exist then; the check keeps a stray call harmless).
template <class R, class... P, class... A>
R forward(R (*Api::*fn)(P...), std::type_identity_t<R> unloaded, A... args) {
  const Api& a = api();
  return a.lib ? (a.*fn)(args...) : unloaded;
}
template <class... P, class... A>
void forward(void (*Api::*fn)(P...), A... args) {
  if (const Api& a = api(); a.lib) (a.*fn)(args...);
}

}  // namespace

// libcurl's signatures put an enum before the "...": its values are ints, which clang cannot
// see, and the library reads its own arguments past such an enum the same way.
#if defined(__clang__)
#pragma clang diagnostic ignored "-Wvarargs"
#endif

extern "C" {

CURLcode(curl_global_init)(long flags) {
  return forward(&Api::curl_global_init, CURLE_FAILED_INIT, flags);
}

const char*(curl_easy_strerror)(CURLcode code) {
  const Api& a = api();
  return a.lib ? a.curl_easy_strerror(code) : a.loadError;
}

const char*(curl_multi_strerror)(CURLMcode code) {
  const Api& a = api();
  return a.lib ? a.curl_multi_strerror(code) : a.loadError;
}

CURL*(curl_easy_init)(void) { return forward(&Api::curl_easy_init, nullptr); }

void(curl_easy_cleanup)(CURL* h) { forward(&Api::curl_easy_cleanup, h); }
void(curl_easy_reset)(CURL* h) { forward(&Api::curl_easy_reset, h); }
CURLcode(curl_easy_perform)(CURL* h) {
  return forward(&Api::curl_easy_perform, CURLE_FAILED_INIT, h);
}
CURLcode(curl_easy_pause)(CURL* h, int mask) {
  return forward(&Api::curl_easy_pause, CURLE_FAILED_INIT, h, mask);
}

CURLcode(curl_easy_setopt)(CURL* h, CURLoption option, ...) {
  const Api& a = api();
  if (!a.lib) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode r;
  switch (easyOptionArg(option)) {
    case ArgType::Long:
      r = a.curl_easy_setopt(h, option, va_arg(ap, long));
      break;
    case ArgType::OffT:
      r = a.curl_easy_setopt(h, option, va_arg(ap, curl_off_t));
      break;
    default:
      r = a.curl_easy_setopt(h, option, va_arg(ap, void*));
      break;
  }
  va_end(ap);
  return r;
}

// Every information item is read through a pointer.
CURLcode(curl_easy_getinfo)(CURL* h, CURLINFO info, ...) {
  const Api& a = api();
  if (!a.lib) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode r = a.curl_easy_getinfo(h, info, va_arg(ap, void*));
  va_end(ap);
  return r;
}

CURLM*(curl_multi_init)(void) { return forward(&Api::curl_multi_init, nullptr); }
CURLMcode(curl_multi_cleanup)(CURLM* m) {
  return forward(&Api::curl_multi_cleanup, CURLM_BAD_HANDLE, m);
}
// Options below CURLOPTTYPE_OBJECTPOINT take a long; the others a pointer.
CURLMcode(curl_multi_setopt)(CURLM* m, CURLMoption option, ...) {
  const Api& a = api();
  if (!a.lib) return CURLM_BAD_HANDLE;
  va_list ap;
  va_start(ap, option);
  CURLMcode r = option < CURLOPTTYPE_OBJECTPOINT
                    ? a.curl_multi_setopt(m, option, va_arg(ap, long))
                    : a.curl_multi_setopt(m, option, va_arg(ap, void*));
  va_end(ap);
  return r;
}
CURLMcode(curl_multi_add_handle)(CURLM* m, CURL* h) {
  return forward(&Api::curl_multi_add_handle, CURLM_BAD_HANDLE, m, h);
}
CURLMcode(curl_multi_remove_handle)(CURLM* m, CURL* h) {
  return forward(&Api::curl_multi_remove_handle, CURLM_BAD_HANDLE, m, h);
}
CURLMcode(curl_multi_perform)(CURLM* m, int* running) {
  return forward(&Api::curl_multi_perform, CURLM_BAD_HANDLE, m, running);
}
CURLMcode(curl_multi_poll)(CURLM* m, struct curl_waitfd extra[], unsigned n, int ms, int* ret) {
  return forward(&Api::curl_multi_poll, CURLM_BAD_HANDLE, m, extra, n, ms, ret);
}
CURLMcode(curl_multi_wakeup)(CURLM* m) {
  return forward(&Api::curl_multi_wakeup, CURLM_BAD_HANDLE, m);
}
CURLMsg*(curl_multi_info_read)(CURLM* m, int* left) {
  return forward(&Api::curl_multi_info_read, nullptr, m, left);
}

CURLSH*(curl_share_init)(void) { return forward(&Api::curl_share_init, nullptr); }
CURLSHcode(curl_share_cleanup)(CURLSH* s) {
  return forward(&Api::curl_share_cleanup, CURLSHE_INVALID, s);
}

// Sharing a kind of data takes an int; the lock functions and the user data are pointers.
CURLSHcode(curl_share_setopt)(CURLSH* s, CURLSHoption option, ...) {
  const Api& a = api();
  if (!a.lib) return CURLSHE_INVALID;
  va_list ap;
  va_start(ap, option);
  CURLSHcode r;
  if (option == CURLSHOPT_SHARE || option == CURLSHOPT_UNSHARE) {
    r = a.curl_share_setopt(s, option, va_arg(ap, int));
  } else {
    r = a.curl_share_setopt(s, option, va_arg(ap, void*));
  }
  va_end(ap);
  return r;
}

// A list may be built before any handle exists, so this one loads the library too.
struct curl_slist*(curl_slist_append)(struct curl_slist* list, const char* s) {
  return forward(&Api::curl_slist_append, nullptr, list, s);
}
void(curl_slist_free_all)(struct curl_slist* list) {
  if (const Api& a = api(); a.lib && list != nullptr) a.curl_slist_free_all(list);
}

}  // extern "C"
