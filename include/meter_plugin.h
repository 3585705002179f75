/* The plug-in ABI shared by the host and both plug-ins.
 *
 * Integers are int32_t, window handles intptr_t, texts zero-terminated single-byte Windows-1252.
 * A text a plug-in returns is owned by the plug-in and stays valid until the next call of the same
 * export (for meter functions: the next call for the same meter id). This header compiles as C. */
#ifndef METER_PLUGIN_H_
#define METER_PLUGIN_H_

#include <stdint.h>

/* METER_CALL is the calling convention of every export and host-visible function pointer: on
 * Windows __stdcall (the .def files export the undecorated names), elsewhere the default. */
#ifdef _WIN32
#define METER_CALL __stdcall
#ifdef __cplusplus
#define PLUGIN_EXPORT extern "C"
#else
#define PLUGIN_EXPORT
#endif
#else
#define METER_CALL
#ifdef __cplusplus
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define PLUGIN_EXPORT __attribute__((visibility("default")))
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Window messages between plug-in and host. */
enum {
  kHostStateQueryMessage = 39999, /* TV guide asks the host's state; answer 1 or other */
  kHostFolderMessage = 40024,     /* news asks the host folder; answer: address of a text */
  kHostRedrawMessage = 40052,     /* news: a meter has a new text */
  kHostGuideFileMessage = 40101,  /* TV guide: the guide file was chosen in the dialog */
  kHostFeedFaultMessage = 40200   /* news: a feed taken despite faults; wparam: address of the
                                     site's name, lparam: of the fault (texts, for the call) */
};

/* The host's window procedure as the plug-ins see it. A message to window 0, or one sent while
 * no callback is registered, answers 0. */
typedef intptr_t (*HostCallback)(intptr_t window, uint32_t message, intptr_t wparam,
                                 intptr_t lparam);

/* A minimal enumerable collection, standing in for the automation enumerator that
 * WBEMCOLLECTION_ENUMERATE walks. */
enum {
  kMeterVariantEmpty = 0,
  kMeterVariantNumber = 1,
  kMeterVariantText = 2,
  kMeterVariantObject = 3
};

typedef struct MeterVariant {
  int32_t kind;     /* one of kMeterVariant* */
  int64_t number;   /* kMeterVariantNumber */
  const char* text; /* kMeterVariantText; owned by the collection */
  void* object;     /* kMeterVariantObject; owned by the collection */
} MeterVariant;

typedef struct MeterEnumerator {
  void* self;
  int32_t (*reset)(void* self);                    /* 0 on success */
  int32_t (*next)(void* self, MeterVariant* item); /* 0 when one item was delivered */
  void (*release)(void* self);
} MeterEnumerator;

typedef struct MeterCollection {
  void* self;
  /* The collection's enumerator, or null when it offers none. */
  MeterEnumerator* (*enumerator)(void* self);
} MeterCollection;

/* A one-dimensional array with bounds; upper_bound -1 (below lower_bound) means no elements. */
typedef struct MeterVariantArray {
  int32_t lower_bound;
  int32_t upper_bound;
  MeterVariant* elements; /* upper_bound - lower_bound + 1 elements */
} MeterVariantArray;

/* ---- Exports of both plug-ins ---- */

#ifndef _WIN32
/* Registers the host's window procedure; null unregisters it. On Windows the plug-ins send real
 * window messages instead. */
PLUGIN_EXPORT void METER_CALL sethostcallback(HostCallback callback);
#endif
/* The plug-in kind: 5 for the TV guide, 1 for the news plug-in. */
PLUGIN_EXPORT int32_t METER_CALL dlltype(void);
/* The meter function names, separated by "|". */
PLUGIN_EXPORT const char* METER_CALL init(void);
/* TV guide: always "". News: always a null address. */
PLUGIN_EXPORT const char* METER_CALL getparam(const char* function_name);
/* Hands out the next meter id (1, 2, 3, ...; never reused). */
PLUGIN_EXPORT int32_t METER_CALL dllstartup(intptr_t host_window, int32_t unused);
PLUGIN_EXPORT int32_t METER_CALL dllshutdown(int32_t meter_id);
PLUGIN_EXPORT int32_t METER_CALL pastemeter(int32_t source_meter_id, int32_t target_meter_id);
PLUGIN_EXPORT int32_t METER_CALL configure(void);
PLUGIN_EXPORT int32_t METER_CALL source_configure(int32_t meter_id, const char* function_name);
PLUGIN_EXPORT int32_t METER_CALL src_load_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section);
PLUGIN_EXPORT int32_t METER_CALL src_save_settings(int32_t meter_id, const char* settings_path,
                                                   const char* section);

/* ---- TV guide plug-in only ---- */
PLUGIN_EXPORT const char* METER_CALL getinfo(int32_t index);
PLUGIN_EXPORT const char* METER_CALL GetSendung(int32_t meter_id);
PLUGIN_EXPORT const char* METER_CALL ShowInProgress(int32_t meter_id);
PLUGIN_EXPORT const char* METER_CALL Download(int32_t meter_id);
PLUGIN_EXPORT const char* METER_CALL actionsprovided(void);
/* Only the second value is read: 5001 opens the programme search. */
PLUGIN_EXPORT int32_t METER_CALL action(intptr_t v1, intptr_t v2, intptr_t v3, intptr_t v4,
                                        intptr_t v5, intptr_t v6, intptr_t v7, intptr_t v8,
                                        intptr_t v9, intptr_t v10, intptr_t v11);
/* -1 when the walk ran, 0 when it could not start. On Windows the collection is an IUnknown*
 * that offers IEnumVARIANT and items a SAFEARRAY** of VARIANTs (one dimension); elsewhere the
 * stand-ins above. */
#ifdef _WIN32
PLUGIN_EXPORT int32_t METER_CALL WBEMCOLLECTION_ENUMERATE(void* collection, void** items);
#else
PLUGIN_EXPORT int32_t METER_CALL WBEMCOLLECTION_ENUMERATE(MeterCollection* collection,
                                                          MeterVariantArray* items);
#endif
/* Deletes a registry key without subkeys; 0 when it cannot be opened. */
PLUGIN_EXPORT int32_t METER_CALL DELREGKEY(intptr_t* root, const char** key_path);

/* ---- News plug-in only ---- */
PLUGIN_EXPORT const char* METER_CALL GetNews(int32_t meter_id);

/* Function pointer types, for hosts that bind the exports with dlsym. */
typedef void(METER_CALL* SetHostCallbackFn)(HostCallback);
typedef int32_t(METER_CALL* DllTypeFn)(void);
typedef const char*(METER_CALL* TextFn)(void);
typedef const char*(METER_CALL* GetParamFn)(const char*);
typedef const char*(METER_CALL* GetInfoFn)(int32_t);
typedef int32_t(METER_CALL* DllStartupFn)(intptr_t, int32_t);
typedef int32_t(METER_CALL* MeterIdFn)(int32_t);
typedef const char*(METER_CALL* MeterFunctionFn)(int32_t);
typedef int32_t(METER_CALL* PasteMeterFn)(int32_t, int32_t);
typedef int32_t(METER_CALL* ConfigureFn)(void);
typedef int32_t(METER_CALL* SourceConfigureFn)(int32_t, const char*);
typedef int32_t(METER_CALL* SettingsFn)(int32_t, const char*, const char*);
typedef int32_t(METER_CALL* ActionFn)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                      intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);

#define HKEY_CURRENT_USER_VALUE ((intptr_t)0x80000001)

#ifdef __cplusplus
}
#endif

#endif /* METER_PLUGIN_H_ */
