/* A stand-in for the denoising library, loaded by the denoiser tests in its
 * place. It implements the entry points the denoiser calls, records every
 * call (name and parameters, one line each) in a log, "filters" by writing
 * 1 - v for every channel of the colour image into the output image, and can
 * be told to fail at a named call with a given error code and message.
 *
 * Test controls (exported beside the library's names):
 *   oidnStandinReset()            clears the log, the failure and the mode
 *   oidnStandinLog()              the log: one line per call, '\n' after each
 *   oidnStandinFailAt(p, c, m)    the first call whose log line starts with p
 *                                 does nothing (a creating call returns null,
 *                                 an execution writes NaN over the output's
 *                                 first row) and raises error c with message m
 *   oidnStandinSetSystemMemory(s) the answer to "systemMemorySupported"
 *   oidnStandinLiveObjects()      devices, filters and buffers not yet freed
 *
 * Like the library, a device keeps the first error until it is read, and a
 * failed device creation keeps its error for a null device. Bound images are
 * checked against their buffer's size (error 2 when they reach beyond it), and
 * a commit without "color" and "output" is error 3. */

#include <math.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct Device {
    int refs;
    int error;
    char message[128];
} Device;

typedef struct Buffer {
    int refs;
    Device* device;
    unsigned char* data;
    size_t size;
    bool owned;
} Buffer;

typedef struct Image {
    Buffer* buffer;
    size_t width, height, offset, pixelStride, rowStride;
} Image;

typedef struct Filter {
    int refs;
    Device* device;
    Image colour, output, albedo, normal;
} Filter;

static char g_log[65536];
static size_t g_logLength;
static char g_failPrefix[128];
static int g_failCode;
static char g_failMessage[128];
static bool g_systemMemory = true;
static int g_live;
static int g_nullError;
static char g_nullMessage[128];

/* Appends one line; true when the line is the one to fail at (then the
 * failure is spent). */
static bool record(const char* format, ...)
{
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const int n = snprintf(g_log + g_logLength, sizeof g_log - g_logLength, "%s\n", line);
    if (n > 0 && g_logLength + (size_t)n < sizeof g_log)
        g_logLength += (size_t)n;
    if (g_failPrefix[0] != '\0' && strncmp(line, g_failPrefix, strlen(g_failPrefix)) == 0) {
        g_failPrefix[0] = '\0';
        return true;
    }
    return false;
}

static void raiseError(Device* device, int code, const char* message)
{
    int* error = device ? &device->error : &g_nullError;
    char* text = device ? device->message : g_nullMessage;
    if (*error != 0)
        return;
    *error = code;
    snprintf(text, 128, "%s", message);
}

static void raiseFailure(Device* device) { raiseError(device, g_failCode, g_failMessage); }

void oidnStandinReset(void)
{
    g_log[0] = '\0';
    g_logLength = 0;
    g_failPrefix[0] = '\0';
    g_failCode = 0;
    g_systemMemory = true;
    g_nullError = 0;
}

const char* oidnStandinLog(void) { return g_log; }

void oidnStandinFailAt(const char* prefix, int code, const char* message)
{
    snprintf(g_failPrefix, sizeof g_failPrefix, "%s", prefix);
    g_failCode = code;
    snprintf(g_failMessage, sizeof g_failMessage, "%s", message);
}

void oidnStandinSetSystemMemory(int supported) { g_systemMemory = supported != 0; }

int oidnStandinLiveObjects(void) { return g_live; }

/* ---- devices (handles are plain pointers, as the caller declares them) ---------------------------------------------------------------- */

void* oidnNewDevice(int type)
{
    if (record("oidnNewDevice %d", type)) {
        raiseFailure(NULL);
        return NULL;
    }
    Device* d = calloc(1, sizeof(Device));
    d->refs = 1;
    ++g_live;
    return d;
}

void oidnCommitDevice(void* handle)
{
    Device* d = handle;
    if (record("oidnCommitDevice"))
        raiseFailure(d);
}

void oidnRetainDevice(void* handle)
{
    Device* d = handle;
    record("oidnRetainDevice");
    if (d)
        ++d->refs;
}

void oidnReleaseDevice(void* handle)
{
    Device* d = handle;
    record("oidnReleaseDevice");
    if (d && --d->refs == 0) {
        free(d);
        --g_live;
    }
}

int oidnGetDeviceError(void* handle, const char** message)
{
    Device* d = handle;
    record("oidnGetDeviceError");
    int* error = d ? &d->error : &g_nullError;
    const char* text = d ? d->message : g_nullMessage;
    const int code = *error;
    *error = 0;
    if (message)
        *message = code ? text : NULL;
    return code;
}

bool oidnGetDeviceBool(void* handle, const char* name)
{
    Device* d = handle;
    if (record("oidnGetDeviceBool %s", name)) {
        raiseFailure(d);
        return false;
    }
    return strcmp(name, "systemMemorySupported") == 0 ? g_systemMemory : false;
}

/* ---- buffers ---------------------------------------------------------------- */

static Buffer* newBuffer(Device* d, void* pointer, size_t size)
{
    Buffer* b = calloc(1, sizeof(Buffer));
    b->refs = 1;
    b->device = d;
    b->size = size;
    b->owned = pointer == NULL;
    b->data = pointer ? pointer : calloc(size ? size : 1, 1);
    ++d->refs;
    ++g_live;
    return b;
}

static void releaseBuffer(Buffer* b)
{
    if (b && --b->refs == 0) {
        if (b->owned)
            free(b->data);
        if (--b->device->refs == 0) {
            free(b->device);
            --g_live;
        }
        free(b);
        --g_live;
    }
}

void* oidnNewBuffer(void* handle, size_t size)
{
    Device* d = handle;
    if (record("oidnNewBuffer %zu", size)) {
        raiseFailure(d);
        return NULL;
    }
    return newBuffer(d, NULL, size);
}

void* oidnNewSharedBuffer(void* handle, void* pointer, size_t size)
{
    Device* d = handle;
    if (record("oidnNewSharedBuffer %zu", size)) {
        raiseFailure(d);
        return NULL;
    }
    if (pointer == NULL) {
        raiseError(d, 2, "null shared pointer");
        return NULL;
    }
    return newBuffer(d, pointer, size);
}

void oidnWriteBuffer(void* handle, size_t offset, size_t size, const void* source)
{
    Buffer* b = handle;
    if (record("oidnWriteBuffer %zu %zu", offset, size)) {
        raiseFailure(b->device);
        return;
    }
    if (offset + size > b->size) {
        raiseError(b->device, 2, "write beyond buffer");
        return;
    }
    memcpy(b->data + offset, source, size);
}

void oidnReadBuffer(void* handle, size_t offset, size_t size, void* destination)
{
    Buffer* b = handle;
    if (record("oidnReadBuffer %zu %zu", offset, size)) {
        raiseFailure(b->device);
        return;
    }
    if (offset + size > b->size) {
        raiseError(b->device, 2, "read beyond buffer");
        return;
    }
    memcpy(destination, b->data + offset, size);
}

void oidnReleaseBuffer(void* handle)
{
    Buffer* b = handle;
    record("oidnReleaseBuffer");
    releaseBuffer(b);
}

/* ---- filters ---------------------------------------------------------------- */

void* oidnNewFilter(void* handle, const char* type)
{
    Device* d = handle;
    if (record("oidnNewFilter %s", type)) {
        raiseFailure(d);
        return NULL;
    }
    Filter* f = calloc(1, sizeof(Filter));
    f->refs = 1;
    f->device = d;
    ++d->refs;
    ++g_live;
    return f;
}

static void unbind(Image* image)
{
    releaseBuffer(image->buffer);
    image->buffer = NULL;
}

void oidnReleaseFilter(void* handle)
{
    Filter* f = handle;
    record("oidnReleaseFilter");
    if (f && --f->refs == 0) {
        unbind(&f->colour);
        unbind(&f->output);
        unbind(&f->albedo);
        unbind(&f->normal);
        if (--f->device->refs == 0) {
            free(f->device);
            --g_live;
        }
        free(f);
        --g_live;
    }
}

void oidnSetFilterImage(void* handle, const char* name, void* buffer, int format, size_t width, size_t height,
                        size_t offset, size_t pixelStride, size_t rowStride)
{
    Filter* f = handle;
    Buffer* b = buffer;
    if (record("oidnSetFilterImage %s %d %zu %zu %zu %zu %zu", name, format, width, height, offset, pixelStride,
               rowStride)) {
        raiseFailure(f->device);
        return;
    }
    Image* slot = strcmp(name, "color") == 0    ? &f->colour
                  : strcmp(name, "output") == 0 ? &f->output
                  : strcmp(name, "albedo") == 0 ? &f->albedo
                  : strcmp(name, "normal") == 0 ? &f->normal
                                                : NULL;
    if (slot == NULL || b == NULL || format != 3 || width == 0 || height == 0) {
        raiseError(f->device, 2, "bad image");
        return;
    }
    if (offset + (height - 1) * rowStride + width * pixelStride > b->size) {
        raiseError(f->device, 2, "image beyond its buffer");
        return;
    }
    ++b->refs;
    unbind(slot);
    slot->buffer = b;
    slot->width = width;
    slot->height = height;
    slot->offset = offset;
    slot->pixelStride = pixelStride;
    slot->rowStride = rowStride;
}

void oidnSetFilterBool(void* handle, const char* name, bool value)
{
    Filter* f = handle;
    if (record("oidnSetFilterBool %s %d", name, value ? 1 : 0))
        raiseFailure(f->device);
}

void oidnSetFilterInt(void* handle, const char* name, int value)
{
    Filter* f = handle;
    if (record("oidnSetFilterInt %s %d", name, value))
        raiseFailure(f->device);
}

void oidnCommitFilter(void* handle)
{
    Filter* f = handle;
    if (record("oidnCommitFilter")) {
        raiseFailure(f->device);
        return;
    }
    if (f->colour.buffer == NULL || f->output.buffer == NULL)
        raiseError(f->device, 3, "color or output missing");
}

static float* pixel(const Image* image, size_t x, size_t y)
{
    return (float*)(image->buffer->data + image->offset + y * image->rowStride + x * image->pixelStride);
}

void oidnExecuteFilter(void* handle)
{
    Filter* f = handle;
    const bool fail = record("oidnExecuteFilter");
    const Image* in = &f->colour;
    const Image* out = &f->output;
    if (in->buffer == NULL || out->buffer == NULL) {
        raiseError(f->device, 3, "not committed");
        return;
    }
    if (fail) {
        /* A run that breaks off part way: the first output row is garbage. */
        for (size_t x = 0; x < out->width; ++x)
            for (int c = 0; c < 3; ++c)
                pixel(out, x, 0)[c] = NAN;
        raiseFailure(f->device);
        return;
    }
    for (size_t y = 0; y < in->height; ++y)
        for (size_t x = 0; x < in->width; ++x) {
            float v[3];
            memcpy(v, pixel(in, x, y), sizeof v);
            for (int c = 0; c < 3; ++c)
                pixel(out, x, y)[c] = 1.0f - v[c];
        }
}
