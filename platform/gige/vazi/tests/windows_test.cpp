// The layer's windows: nothing chosen without a provider, the finder filter, feature windows
// telling writes and option changes, and providers' libraries kept loaded.
#include "fixture.h"
#include "vazi/bridges.h"
#include "vazi/windows.h"

#include <dlfcn.h>

using namespace vazi_test;

namespace {

using Windows = FakeCameraTest;

// Offers only devices of one vendor, as a caller's finder window may.
class VendorFinder : public PvDeviceFinderWnd {
public:
    explicit VendorFinder(std::string vendor) : vendor_(std::move(vendor)) {}

protected:
    // Returning false keeps a device out of the list the provider gets; a vendor that matches no
    // device leaves that list empty.
    bool OnFound(const PvDeviceInfo* info) override {
        return info->GetType() == PvDeviceTypeGEV && info->GetVendorName() == vendor_;
    }

private:
    std::string vendor_;
};

TEST_F(Windows, TheFinderSelectsNothingWithoutAProvider) {
    PvDeviceFinderWnd finder;
    // The same code as when a provider returns null, so a caller handles both as nothing chosen.
    EXPECT_EQ(finder.ShowModal().GetCode(), PvResult::Code::ABORTED);
    EXPECT_EQ(finder.GetSelected(), nullptr);
}

TEST_F(Windows, TheProviderChoosesAmongTheDevicesTheFilterOffers) {
    std::string title;
    // A count that the one fake camera cannot give, so the checks below show that the provider
    // ran.
    std::size_t offered = 99;
    PvWindowHandle owner = nullptr;
    // The provider captures this test's locals by reference, so the previous one must be put back
    // before they go out of scope.
    auto previous = PvSetDeviceFinderProvider([&](const std::string& t,
                                                  const std::vector<const PvDeviceInfo*>& devices,
                                                  PvWindowHandle parent) {
        title = t;
        offered = devices.size();
        owner = parent;
        // Null means that nothing was chosen, which ShowModal reports as ABORTED.
        return devices.empty() ? nullptr : devices.front();
    });
    VendorFinder aravis("Aravis");
    aravis.SetTitle("Pick one");
    // Only its address matters: a unique value to find again as the owner handle.
    int window_of_the_caller = 0;
    ASSERT_TRUE(aravis.ShowModal(&window_of_the_caller).IsOK());
    EXPECT_EQ(title, "Pick one");
    EXPECT_EQ(owner, &window_of_the_caller);
    EXPECT_EQ(offered, 1u);
    ASSERT_NE(aravis.GetSelected(), nullptr);
    EXPECT_EQ(aravis.GetSelected()->GetSerialNumber(), "VZSIM0001");

    VendorFinder other("Someone Else");
    EXPECT_EQ(other.ShowModal().GetCode(), PvResult::Code::ABORTED);
    // The provider is asked even when the filter leaves nothing: offered went from 1 to 0.
    EXPECT_EQ(offered, 0u);
    EXPECT_EQ(other.GetSelected(), nullptr);
    PvSetDeviceFinderProvider(previous);
}

TEST_F(Windows, FeatureWindowsShowOnlyThroughAProvider) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenBrowserWnd window;
    window.SetTitle("Features");
    // Without parameters the window is not ready, and that is reported first. Once they are set,
    // the next call gets as far as the lack of a provider.
    EXPECT_EQ(window.ShowModeless().GetCode(), PvResult::Code::STATE_ERROR);
    window.SetGenParameterArray(d->GetParameters());
    EXPECT_EQ(window.ShowModeless().GetCode(), PvResult::Code::NOT_SUPPORTED);
    EXPECT_EQ(window.GetHandle(), nullptr);

    // The smallest view that counts as open. It does not close by itself, so the window is shown
    // until Close.
    struct View : PvGenBrowserView {
        bool IsOpen() const override { return true; }
    };
    PvGenParameterArray* shown = nullptr;
    std::string title;
    PvWindowHandle owner = nullptr;
    // The provider returns the view as a unique_ptr, so the window owns it from then on. The
    // arguments are recorded to check that the window's title, parameters and owner arrive
    // unchanged.
    auto previous = PvSetGenBrowserProvider(
        [&](const std::string& t, PvGenParameterArray* p, PvGenVisibility, bool,
            PvWindowHandle parent) -> std::unique_ptr<PvGenBrowserView> {
            title = t;
            shown = p;
            owner = parent;
            return std::make_unique<View>();
        });
    int window_of_the_caller = 0;
    ASSERT_TRUE(window.ShowModeless(&window_of_the_caller).IsOK());
    EXPECT_EQ(owner, &window_of_the_caller);
    EXPECT_NE(window.GetHandle(), nullptr);
    EXPECT_EQ(shown, d->GetParameters());
    EXPECT_EQ(title, "Features");
    window.Close();
    // The handle follows the view: null before showing, set while shown, null again after Close.
    EXPECT_EQ(window.GetHandle(), nullptr);
    PvSetGenBrowserProvider(previous);
}

TEST_F(Windows, FeatureWindowsTellWritesWhileShownAndOptionChanges) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    PvGenParameterArray* p = d->GetParameters();
    struct View : PvGenBrowserView {
        bool IsOpen() const override { return true; }
    };
    // A modal window whose user edits a feature before it closes.
    auto previous = PvSetGenBrowserProvider(
        [](const std::string&, PvGenParameterArray* shown, PvGenVisibility, bool modal,
           PvWindowHandle) -> std::unique_ptr<PvGenBrowserView> {
            // The write happens inside ShowModal, while the window counts as shown. Each write in
            // this test gives a new value (44, 46, 48), so each really changes the feature.
            if (modal)
                shown->SetIntegerValue("TestIncrement", 46);
            return std::make_unique<View>();
        });
    PvGenBrowserWnd window;
    window.SetGenParameterArray(p);
    p->SetIntegerValue("TestIncrement", 44); // not shown: no change of the window's
    EXPECT_FALSE(window.HasChanged());
    // The view still says that it is open, yet once this returns the window no longer counts
    // writes to the parameters.
    ASSERT_TRUE(window.ShowModal().IsOK());
    EXPECT_TRUE(window.HasChanged());
    // Clears the mark left by the modal edit, so the next check sees only the write that follows.
    window.ResetChanged();
    p->SetIntegerValue("TestIncrement", 48); // closed again
    EXPECT_FALSE(window.HasChanged());

    // An option change counts even while nothing is shown, unlike a feature write.
    ASSERT_TRUE(window.SetVisibility(PvGenVisibilityGuru).IsOK());
    EXPECT_TRUE(window.HasChanged());
    PvPropertyList options;
    // The level is saved by its name, and Load below turns the name back into the level.
    ASSERT_TRUE(window.Save(options).IsOK());
    EXPECT_EQ(options.GetProperty("visibility")->GetValue(), "Guru");
    PvGenBrowserWnd other;
    ASSERT_TRUE(other.Load(options).IsOK());
    EXPECT_EQ(other.GetVisibility(), PvGenVisibilityGuru);
    // The list already holds "Guru" under this name; the expected INVALID_DATA means that the new
    // value is the one read.
    options.Add({"visibility", "Wizard"});
    EXPECT_EQ(other.Load(options).GetCode(), PvResult::Code::INVALID_DATA);
    // A refused load leaves the window at the level it had.
    EXPECT_EQ(other.GetVisibility(), PvGenVisibilityGuru);
    // Invisible is a value of the enumeration but not a level a window may be set to.
    EXPECT_EQ(other.SetVisibility(PvGenVisibilityInvisible).GetCode(),
              PvResult::Code::INVALID_PARAMETER);
    PvSetGenBrowserProvider(previous);
}

// A window opens at the option's level; the level its user chooses there becomes the option
// (saved, and changed), when the window closes and while it is still shown.
TEST_F(Windows, FeatureWindowsOpenAtTheOptionsLevelAndTakeTheLevelTheUserChooses) {
    DevicePtr d = connect();
    ASSERT_TRUE(d);
    // The user's choice in the window on screen.
    struct View : PvGenBrowserView {
        // Keeps a reference to the test's variable, so assigning to shown later acts as the user's
        // choice in the open window. The variable must outlive the view.
        explicit View(PvGenVisibility& shown) : shown_(shown) {}
        bool IsOpen() const override { return true; }
        // Returning true says that the view has a level to report, placed in v.
        bool GetVisibility(PvGenVisibility& v) const override {
            v = shown_;
            return true;
        }
        PvGenVisibility& shown_;
    };
    PvGenVisibility opened_at = PvGenVisibilityInvisible, shown = PvGenVisibilityInvisible,
                    chosen_in_modal = PvGenVisibilityInvisible;
    auto previous = PvSetGenBrowserProvider(
        [&](const std::string&, PvGenParameterArray*, PvGenVisibility visibility, bool modal,
            PvWindowHandle) -> std::unique_ptr<PvGenBrowserView> {
            opened_at = visibility;
            // A modal window ends at the level chosen for it, if there is one; in other cases the
            // view starts at the level it was opened with. Invisible stands for no choice.
            shown =
                modal && chosen_in_modal != PvGenVisibilityInvisible ? chosen_in_modal : visibility;
            return std::make_unique<View>(shown);
        });
    // Takes the window as const: saving reads the current level, also from a window still on
    // screen.
    auto saved = [](const PvGenBrowserWnd& w) {
        PvPropertyList list;
        w.Save(list);
        return list.GetProperty("visibility")->GetValue().str();
    };

    PvGenBrowserWnd window;
    window.SetGenParameterArray(d->GetParameters());
    PvPropertyList options;
    options.Add({"visibility", "Expert"});
    ASSERT_TRUE(window.Load(options).IsOK());
    ASSERT_TRUE(window.ShowModeless().IsOK());
    EXPECT_EQ(opened_at, PvGenVisibilityExpert) << "the loaded option chooses the level";
    // Loading an option and opening at it are not changes; only a different level chosen later is.
    EXPECT_FALSE(window.HasChanged());

    shown = PvGenVisibilityGuru; // chosen while the window is shown
    // The view sends no notice of the new level, so the window has to ask it whenever its level or
    // changed mark is read.
    EXPECT_EQ(window.GetVisibility(), PvGenVisibilityGuru);
    EXPECT_TRUE(window.HasChanged());
    EXPECT_EQ(saved(window), "Guru");
    window.ResetChanged(); // saved with the project
    EXPECT_FALSE(window.HasChanged());
    shown = PvGenVisibilityBeginner;
    // The last choice is made just before closing, so Close must read the view's level before
    // letting the view go.
    window.Close();
    EXPECT_EQ(window.GetVisibility(), PvGenVisibilityBeginner);
    EXPECT_TRUE(window.HasChanged());
    ASSERT_TRUE(window.ShowModeless().IsOK());
    EXPECT_EQ(opened_at, PvGenVisibilityBeginner);

    // Set by its owner while shown: the option, until the user chooses again.
    ASSERT_TRUE(window.SetVisibility(PvGenVisibilityExpert).IsOK());
    // The view still reports Beginner, the level it opened at. As that report has not changed
    // since the owner set Expert, it is no new choice and Expert stays.
    window.Close();
    EXPECT_EQ(window.GetVisibility(), PvGenVisibilityExpert);

    // A modal window's level when it closed.
    chosen_in_modal = PvGenVisibilityGuru;
    window.ResetChanged();
    // The view comes back already reporting Guru, though it was opened at Expert; the window takes
    // that level over before the call returns.
    ASSERT_TRUE(window.ShowModal().IsOK());
    EXPECT_EQ(opened_at, PvGenVisibilityExpert);
    EXPECT_EQ(window.GetVisibility(), PvGenVisibilityGuru);
    EXPECT_TRUE(window.HasChanged());
    // The provider refers to this test's locals, so it must not stay installed after the test.
    PvSetGenBrowserProvider(previous);
}

// A window library that installed its providers and is then unloaded stays in memory: the
// providers it left in the slots still run, and replacing them (as the slots' release at exit
// does) runs its code, not unmapped memory.
TEST_F(Windows, ALibraryThatInstalledProvidersStaysLoadedAfterItsUnloading) {
    // RTLD_NOW resolves the library's symbols here, so a missing one fails at this line and not in
    // a later call.
    void* library = dlopen(VAZI_PROVIDER_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto install = reinterpret_cast<void (*)()>(dlsym(library, "install_providers"));
    ASSERT_NE(install, nullptr);
    // Setting an empty provider clears the slot and returns what was there, so what runs below can
    // only be the library's. The three are put back at the end.
    const PvDeviceFinderProvider finder = PvSetDeviceFinderProvider({});
    const PvGenBrowserProvider browser = PvSetGenBrowserProvider({});
    const PvToolWindowProvider tools = PvSetToolWindowProvider({});
    install();
    // Zero only says that the test's own reference was given back, not whether the library left
    // memory.
    EXPECT_EQ(dlclose(library), 0);
    // RTLD_NOLOAD does not load anything: it gives a handle only if the library is still in
    // memory, so null would mean that it was unmapped.
    EXPECT_NE(dlopen(VAZI_PROVIDER_FIXTURE, RTLD_NOW | RTLD_NOLOAD), nullptr)
        << "unloaded while its providers were installed";

    PvDeviceFinderWnd chooser;
    // Runs the library's code after dlclose, through the provider left in the slot.
    ASSERT_TRUE(chooser.ShowModal().IsOK()) << "the library's finder chooses the first device";
    ASSERT_NE(chooser.GetSelected(), nullptr);
    EXPECT_EQ(chooser.GetSelected()->GetSerialNumber(), "VZSIM0001");
    DevicePtr d = connect();
    PvGenBrowserWnd window;
    window.SetGenParameterArray(d->GetParameters());
    // GENERIC_ERROR is the answer to a provider that returns no view. An empty slot would give
    // NOT_SUPPORTED, so this also shows that the library's provider was called.
    EXPECT_EQ(window.ShowModeless().GetCode(), PvResult::Code::GENERIC_ERROR)
        << "the library's feature window provider opens nothing";

    PvSetDeviceFinderProvider(finder);
    PvSetGenBrowserProvider(browser);
    // The tool window provider is only installed and replaced here, not called.
    PvSetToolWindowProvider(tools);
}

} // namespace
