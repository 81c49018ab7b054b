/*
 * Builds the Windows taskbar jump list through the shell's COM objects, one step per call of the
 * JumpList interface. DestinationJumpList keeps the objects between calls: open makes the
 * destination list, create_link a shell link, open_properties that link's property store, and
 * create_collection the collection the link is added to. add_user_tasks then hands that collection
 * to the list, and commit ends it. Each step dereferences a pointer that an earlier step filled,
 * so the caller must make the calls in that order. Every COM answer becomes a Result through
 * com_result.
 */
#include <windows.h>
// After windows.h, whose types they use.
#include <objbase.h>
#include <propidl.h>
#include <propsys.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include "base/wide_text.h"
#include "platform/com_failure_windows.h"
#include "platform/com_ptr_windows.h"
#include "platform/jump_list.h"

namespace lirva::platform {
namespace {

// The title property of the shell's property system: {F29F85E0-4FF9-1068-AB91-08002B27B3D9}, 2.
constexpr PROPERTYKEY kTitleKey = {
    {0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};

// Owns one PROPVARIANT. It starts empty and is cleared on destruction, so a string that copy_title
// put in is freed even if set_title never runs. Copying is deleted because two owners would free
// the same string.
class TitleValue {
  public:
    TitleValue() { ::PropVariantInit(&value_); }
    ~TitleValue() { clear(); }
    TitleValue(const TitleValue&) = delete;
    TitleValue& operator=(const TitleValue&) = delete;

    PROPVARIANT& get() { return value_; }
    // Its failure is of no interest: the value is gone either way.
    void clear() { ::PropVariantClear(&value_); }

  private:
    PROPVARIANT value_;
};

class DestinationJumpList final : public JumpList {
  public:
    base::Result<void> open() override {
        // A thread that already has an apartment keeps it; the answer is of no use either way, and the
        // apartment is never left, since the web view's objects live in it.
        (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        return create(CLSID_DestinationList, IID_ICustomDestinationList, list_.out());
    }
    // With a null ID the list of the calling process's application ID is deleted.
    base::Result<void> remove() override { return com_result(list_->DeleteList(nullptr)); }
    base::Result<void> begin() override {
        UINT slots = 0;
        ComPtr<IObjectArray> removed;
        // Neither the slot count nor the array of items the user removed is used.
        return com_result(list_->BeginList(&slots, IID_IObjectArray, removed.out()));
    }
    base::Result<void> create_link() override {
        return create(CLSID_ShellLink, IID_IShellLinkW, link_.out());
    }
    base::Result<void> set_path(const std::filesystem::path& program) override {
        return com_result(link_->SetPath(program.c_str()));
    }
    base::Result<void> set_arguments(std::string_view arguments) override {
        return com_result(link_->SetArguments(base::wide_from_utf8(arguments).c_str()));
    }
    base::Result<void> set_icon(const std::filesystem::path& file, int index) override {
        return com_result(link_->SetIconLocation(file.c_str(), index));
    }
    base::Result<void> set_description(std::string_view text) override {
        return com_result(link_->SetDescription(base::wide_from_utf8(text).c_str()));
    }
    base::Result<void> open_properties() override {
        return com_result(link_->QueryInterface(IID_IPropertyStore, properties_.out()));
    }
    base::Result<void> copy_title(std::string_view title) override {
        PROPVARIANT& value = title_.get();
        // SHStrDupW allocates the copy with the COM allocator, which PropVariantClear frees for a
        // VT_LPWSTR value.
        if (auto copied = com_result(::SHStrDupW(base::wide_from_utf8(title).c_str(), &value.pwszVal));
            !copied)
            return copied;
        // The type is set only after the copy succeeded, so after a failure the value stays empty
        // and clearing it frees nothing.
        value.vt = VT_LPWSTR;
        return {};
    }
    base::Result<void> set_title() override {
        const HRESULT result = properties_->SetValue(kTitleKey, title_.get());
        // Cleared whether or not SetValue succeeded, because the store does not take the string
        // over; the saved result is reported afterwards.
        title_.clear();
        return com_result(result);
    }
    base::Result<void> commit_properties() override { return com_result(properties_->Commit()); }
    base::Result<void> create_collection() override {
        return create(CLSID_EnumerableObjectCollection, IID_IObjectCollection, collection_.out());
    }
    base::Result<void> add_link() override { return com_result(collection_->AddObject(link_.get())); }
    base::Result<void> add_user_tasks() override {
        return com_result(list_->AddUserTasks(collection_.get()));
    }
    base::Result<void> commit() override { return com_result(list_->CommitList()); }

  private:
    // The object is created in this process only, and `out` receives the interface named by
    // `wanted`.
    static base::Result<void> create(REFCLSID kind, REFIID wanted, void** out) {
        return com_result(::CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, wanted, out));
    }

    // Released in the opposite order of their creation.
    ComPtr<ICustomDestinationList> list_;
    ComPtr<IShellLinkW> link_;
    ComPtr<IPropertyStore> properties_;
    TitleValue title_;
    ComPtr<IObjectCollection> collection_;
};

}  // namespace

// The desktop entry is not used here; the object stays empty until open is called.
std::unique_ptr<JumpList> system_jump_list(const DesktopEntry&) {
    return std::make_unique<DestinationJumpList>();
}

}  // namespace lirva::platform
