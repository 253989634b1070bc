// One handle, one owner: small RAII owners for the Win32 handles the product uses.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <cstddef>
#include <utility>

namespace pdl {

// Generic owner: Traits names the empty value and how to release.
template <typename Traits> class UniqueHandle {
public:
    using Type = typename Traits::Type;
    UniqueHandle() : value_(Traits::Empty()) {}
    explicit UniqueHandle(Type v) : value_(v) {}
    ~UniqueHandle() { Reset(); }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;
    UniqueHandle(UniqueHandle&& o) noexcept : value_(o.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& o) noexcept {
        if (this != &o)
            Reset(o.Release());
        return *this;
    }
    Type Get() const { return value_; }
    bool Valid() const { return Traits::IsValid(value_); }
    explicit operator bool() const { return Valid(); }
    // For out-parameters: releases the old value first.
    Type* Put() {
        Reset();
        return &value_;
    }
    Type Release() {
        Type v = value_;
        value_ = Traits::Empty();
        return v;
    }
    void Reset(Type v = Traits::Empty()) {
        if (Traits::IsValid(value_))
            Traits::Close(value_);
        value_ = v;
    }

private:
    Type value_;
};

struct HandleTraits {
    using Type = HANDLE;
    static Type Empty() { return nullptr; }
    // Both NULL and INVALID_HANDLE_VALUE mean "no handle".
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::CloseHandle(h); }
};

struct RegKeyTraits {
    using Type = HKEY;
    static Type Empty() { return nullptr; }
    // Predefined root keys are never closed.
    static bool IsValid(Type h) {
        const DWORD low = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h));
        return h != nullptr && !(low >= 0x80000000u && low <= 0x800000FFu);
    }
    static void Close(Type h) { ::RegCloseKey(h); }
};

struct IconTraits {
    using Type = HICON;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DestroyIcon(h); }
};

template <typename T> struct GdiTraits {
    using Type = T;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteObject(h); }
};

struct ModuleTraits {
    using Type = HMODULE;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::FreeLibrary(h); }
};

struct MenuTraits {
    using Type = HMENU;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DestroyMenu(h); }
};

struct MemDcTraits {
    using Type = HDC;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::DeleteDC(h); }
};

struct CoTaskMemTraits {
    using Type = void*;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ::CoTaskMemFree(h); }
};

// The shell's allocator (SHGetMalloc). Item id lists, and any block the shell
// hands out or is handed, go back through it: on the first shells it is not the
// COM task allocator, so CoTaskMemFree would free them into the wrong heap.
inline void* ShellAlloc(size_t size) {
    IMalloc* allocator = nullptr;
    if (FAILED(::SHGetMalloc(&allocator)) || !allocator)
        return nullptr;
    void* block = allocator->Alloc(static_cast<ULONG>(size));
    allocator->Release();
    return block;
}
inline void ShellFree(void* block) {
    if (!block)
        return;
    IMalloc* allocator = nullptr;
    if (SUCCEEDED(::SHGetMalloc(&allocator)) && allocator) {
        allocator->Free(block);
        allocator->Release();
    }
}

// An item id list from the shell (or built with ShellAlloc), freed with ShellFree.
struct ItemListTraits {
    using Type = LPITEMIDLIST;
    static Type Empty() { return nullptr; }
    static bool IsValid(Type h) { return h != nullptr; }
    static void Close(Type h) { ShellFree(h); }
};

using ScopedHandle = UniqueHandle<HandleTraits>;
using ScopedKey = UniqueHandle<RegKeyTraits>;
using ScopedIcon = UniqueHandle<IconTraits>;
using ScopedBitmap = UniqueHandle<GdiTraits<HBITMAP>>;
using ScopedBrush = UniqueHandle<GdiTraits<HBRUSH>>;
using ScopedFont = UniqueHandle<GdiTraits<HFONT>>;
using ScopedRegion = UniqueHandle<GdiTraits<HRGN>>;
using ScopedModule = UniqueHandle<ModuleTraits>;
using ScopedMenu = UniqueHandle<MenuTraits>;
using ScopedMemDc = UniqueHandle<MemDcTraits>;
using ScopedCoMem = UniqueHandle<CoTaskMemTraits>;
using ScopedItemList = UniqueHandle<ItemListTraits>;

// A window DC from GetDC, given back with ReleaseDC.
class ScopedWindowDc {
public:
    explicit ScopedWindowDc(HWND hwnd) : hwnd_(hwnd), dc_(::GetDC(hwnd)) {}
    ~ScopedWindowDc() {
        if (dc_)
            ::ReleaseDC(hwnd_, dc_);
    }
    ScopedWindowDc(const ScopedWindowDc&) = delete;
    ScopedWindowDc& operator=(const ScopedWindowDc&) = delete;
    HDC Get() const { return dc_; }
    explicit operator bool() const { return dc_ != nullptr; }

private:
    HWND hwnd_;
    HDC dc_;
};

// Selects an object into a DC and puts the previous one back.
class ScopedSelectObject {
public:
    ScopedSelectObject(HDC dc, HGDIOBJ obj)
        : dc_(dc), old_(obj ? ::SelectObject(dc, obj) : nullptr) {}
    ~ScopedSelectObject() {
        if (old_ && old_ != HGDI_ERROR)
            ::SelectObject(dc_, old_);
    }
    ScopedSelectObject(const ScopedSelectObject&) = delete;
    ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ old_;
};

// Locked global memory (clipboard and data object media).
class ScopedGlobalLock {
public:
    explicit ScopedGlobalLock(HGLOBAL mem) : mem_(mem), ptr_(mem ? ::GlobalLock(mem) : nullptr) {}
    ~ScopedGlobalLock() {
        if (ptr_)
            ::GlobalUnlock(mem_);
    }
    ScopedGlobalLock(const ScopedGlobalLock&) = delete;
    ScopedGlobalLock& operator=(const ScopedGlobalLock&) = delete;
    void* Get() const { return ptr_; }
    SIZE_T Size() const { return ptr_ ? ::GlobalSize(mem_) : 0; }

private:
    HGLOBAL mem_;
    void* ptr_;
};

// Minimal COM pointer; no exceptions, no magic.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes over a reference the caller already owns.
    explicit ComPtr(T* p) : p_(p) {}
    ComPtr(const ComPtr& o) : p_(o.p_) {
        if (p_)
            p_->AddRef();
    }
    ComPtr(ComPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }
    T* Get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T** Put() {
        Reset();
        return &p_;
    }
    void** PutVoid() { return reinterpret_cast<void**>(Put()); }
    T* Detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }
    void Reset() {
        if (p_) {
            T* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }

private:
    T* p_ = nullptr;
};

} // namespace pdl
