/*
 * Follows items from the loaded list into their registry records and back. Writing puts an entry's
 * commands, parameters and selection under the run's key, kInstalling; the checks for installed
 * items read that record, the saved one under kInstalled, uninstall values or the installed
 * driver. The fixture stands in for the printer list, the driver queries and the commands, and
 * keeps what reaches it in members such as printers_ and commands_ for the tests to compare.
 * Registry values that another part of the setup would write are set by hand.
 */
#include "items_fixture.h"

namespace {

// Has neither a driver name nor an uninstall key, so its record is the sole sign that it is
// installed.
constexpr const char* kUtility =
    "[UTILITY]\nDISPLAY_NAME=Utility\nINST_CMD=C:\\pkg\\bin\\inst.exe\n"
    "UNINST_CMD=C:\\pkg\\bin\\uninst.exe\n";

TEST_F(ItemsTest, TheItemRecordHoldsCommandsJoinedParametersAndTheSelection)
{
    // The repeated INST_PARAM lines are joined to "/a /b"; the empty one adds nothing, not even a
    // blank. INST_PARAM2 keeps the blank after its text.
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\n") + kUtility +
                        "INST_PARAM=/a\nINST_PARAM = /b\nINST_PARAM=\nUNINST_PARAM=x\n"
                        "INST_PARAM2=/c\nREG_WAIT_KEY=Software\\KV\nSUCCESS_RET_VAL=3\n");
    ASSERT_EQ(items.GetItemCount(), 1);
    ITEM_ENTRY& entry = *items.GetItem(0);
    // Must come before the write, which turns the flag into InstallNow = 1.
    entry.Selected = true;
    ASSERT_TRUE(items.WriteItemInfo(entry, 0));

    EXPECT_EQ(entry.InstallParam, "/a /b");
    EXPECT_EQ(entry.UninstallParam, "x");
    EXPECT_EQ(entry.InstallParam2, "/c ");
    EXPECT_TRUE(entry.HasInstallParam2);
    EXPECT_FALSE(entry.HasUninstallParam2);

    const std::string key = ItemRecord(kInstalling, "UTILITY");
    EXPECT_EQ(Text(key, "Item_Name"), "UTILITY");
    EXPECT_EQ(Text(key, "InstCmd"), "C:\\pkg\\bin\\inst.exe");
    EXPECT_EQ(Text(key, "UninstCmd"), "C:\\pkg\\bin\\uninst.exe");
    EXPECT_EQ(Text(key, "ReinstCmd"), "<missing>");
    EXPECT_EQ(Text(key, "InstParam"), "/a /b");
    EXPECT_EQ(Text(key, "UninstParam"), "x");
    EXPECT_EQ(Text(key, "ReinstParam"), "<missing>");
    EXPECT_EQ(Text(key, "WaitRegKey"), "Software\\KV");
    EXPECT_EQ(Text(key, "LangAbbr"), "EN");
    EXPECT_EQ(Number(key, "LangCode"), 9u);
    EXPECT_EQ(Number(key, "Success_Return"), 3u);
    // No value is written, although the entry itself holds a default number when the key is
    // missing.
    EXPECT_EQ(Number(key, "WaitRegIntData"), std::nullopt);
    EXPECT_EQ(Number(key, "InstallNow"), 1u);
    EXPECT_EQ(Number(key, "Printer"), std::nullopt);
    EXPECT_TRUE(Logged("Utility item is checked!!"));

    // The second parameter set, where the item has one.
    items.SetUseSecondParams(true);
    ASSERT_TRUE(items.WriteItemInfo(entry, 0));
    // The item has a second set for install but none for uninstall, so UninstParam keeps the first
    // set's "x".
    EXPECT_EQ(Text(key, "InstParam"), "/c ");
    EXPECT_EQ(Text(key, "UninstParam"), "x");

    // An entry without a name is refused, as the record's key is made from the name.
    ITEM_ENTRY unnamed;
    EXPECT_FALSE(items.WriteItemInfo(unnamed, 0));
}

TEST_F(ItemsTest, PrinterDriverItemsRecordTheirPrinterAndReachThePrinterList)
{
    // DRIVER is of type CHK and so meant for installation; SPARE has no type and falls back to
    // UNCHK. That difference decides below which one reaches the printer list.
    CItem& items = Load(
        std::string("[OPTION]\nAUTO_PRINTER_CMD=1\n[ITEM_INFO]\nUTILITY\nDRIVER\nSPARE\n") +
        kUtility +
        "[DRIVER]\nDISPLAY_NAME=Driver\nINST_CMD=C:\\pkg\\bin\\drvinst.exe\nINST_PARAM=/S\n"
        "UNINST_PARAM=/U\nDRIVER_NAME=KV-100\nPRINTER_NAME=KV Printer\nSHARE_NAME=kv\n"
        "DEFAULT_PRINTER=1\nINDEX=4\nINF_FILE=C:\\pkg\\drv\\kv.inf\nINF_NT=nt.inf\n"
        "DEFAULT_INST_TYPE=CHK\n"
        "[SPARE]\nDISPLAY_NAME=Spare\nINST_CMD=C:\\pkg\\bin\\drvinst.exe\nDRIVER_NAME=KV-200\n");
    ASSERT_EQ(items.GetItemCount(), 3);
    printers_.installParams = "/AUTO";
    ASSERT_TRUE(items.WriteAllItemInfo());

    const std::string key = ItemRecord(kInstalling, "DRIVER");
    EXPECT_EQ(Text(key, "Driver_Name"), "KV-100");
    EXPECT_EQ(Number(key, "Printer"), 1u);
    EXPECT_EQ(Text(key, "Printer_Name"), "KV Printer");
    EXPECT_EQ(Text(kInstalling, "Default_Printer"), "KV Printer");
    EXPECT_EQ(Text(key, "Inf_Path"), "C:\\pkg\\drv\\kv.inf");
    EXPECT_EQ(Text(key, "Win_NT_Inf"), "nt.inf");
    EXPECT_EQ(Text(key, "Win_9x_Inf"), "<missing>");
    EXPECT_EQ(Text(key, "Share_Name"), "kv");
    // A share name alone does not switch sharing on; SHARE_PRINTER is not set.
    EXPECT_EQ(Number(key, "Share"), 0u);
    EXPECT_EQ(Text(key, "InstParam"), "/AUTO /S");  // the printer list's parameters first
    EXPECT_EQ(Text(key, "UninstParam"), "/U");      // the list has no uninstall form
    // Being of type CHK does not select an item: nothing here has set Selected, so no mark is
    // written.
    EXPECT_EQ(Number(key, "InstallNow"), std::nullopt);

    // Only the driver meant for installation goes to the printer list.
    ASSERT_EQ(printers_.records.size(), 1u);
    const ItemPrinterRecord& record = printers_.records[0];
    EXPECT_EQ(record.driverName, "KV-100");
    EXPECT_EQ(record.printerName, "KV Printer");
    EXPECT_EQ(record.portName, "FILE:");
    EXPECT_TRUE(record.defaultPrinter);
    // Three different numbers: the place in the printer list, the INDEX value from the profile,
    // and the place in the item list, where UTILITY comes first.
    EXPECT_EQ(record.number, 0);
    EXPECT_EQ(record.entryIndex, 4);
    EXPECT_EQ(record.itemIndex, 1);

    items.FillPrinterList(printers_, false);
    ASSERT_EQ(printers_.records.size(), 2u);
    EXPECT_EQ(printers_.records[1].driverName, "KV-200");
    EXPECT_EQ(printers_.records[1].number, 1);
}

TEST_F(ItemsTest, ChangePrinterParamPutsTheChosenPrinterNameIntoInstallRuns)
{
    CItem& items =
        Load("[ITEM_INFO]\nDRIVER\n[DRIVER]\nDISPLAY_NAME=Driver\n"
             "INST_CMD=C:\\pkg\\bin\\drvinst.exe\nINST_PARAM=/S /P old\nDRIVER_NAME=KV\n");
    ASSERT_EQ(items.GetItemCount(), 1);
    ASSERT_TRUE(items.WriteAllItemInfo());
    printers_.printerName = "My KV";

    SetNumber(kInstalling, "Setup_Type", 2);
    EXPECT_FALSE(items.ChangePrinterParam(0));  // a removal keeps its parameters

    SetNumber(kInstalling, "Setup_Type", 1);
    ASSERT_TRUE(items.ChangePrinterParam(0));
    // "/P old" goes out with the blanks around it kept, and /P is added at the end with the quoted
    // name directly behind it, without the blank that /O has.
    EXPECT_EQ(items.GetItem(0)->InstallParam, "/S  /P\"My KV\"");
    EXPECT_EQ(Text(ItemRecord(kInstalling, "DRIVER"), "InstParam"), "/S  /P\"My KV\"");
    EXPECT_TRUE(
        Logged("Modify install param of printer[Driver] from [/S /P old] to [/S  /P\"My KV\"]"));

    printers_.printerName.clear();
    EXPECT_FALSE(items.ChangePrinterParam(0));
    EXPECT_EQ(items.GetItem(0)->InstallParam, "/S  /P\"My KV\"");
}

TEST_F(ItemsTest, CopyAndShortcutRecordsFollowTheSelection)
{
    WriteFile("C:\\pkg\\data\\zninst.cmd", "[COPY_FILE_INFO]\nCOMMON\nMANUAL = 1\n");
    // The blanks and the comma at the end of COPY_FILE test that the list is split without blanks
    // in the names or an empty last name.
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\nOTHER\n") + kUtility +
                        "COPY_FILE= UTIL_FILES , UTIL_HELP,\n"
                        "[OTHER]\nDISPLAY_NAME=Other\nINST_CMD=C:\\pkg\\bin\\inst.exe\n"
                        "COPY_FILE=OTHER_FILES\n"
                        "[SHORTCUT_INFO]\nSC_MAIN\nSC_BROKEN\n");
    ASSERT_EQ(items.GetItemCount(), 2);
    items.GetItem(0)->Selected = true;
    ASSERT_TRUE(items.WriteAllItemInfo());
    // The selected item's sections come first, then those of COPY_FILE_INFO. OTHER is not
    // selected, so OTHER_FILES is left out.
    EXPECT_EQ(copySections_,
              (std::vector<std::string>{"UTIL_FILES", "UTIL_HELP", "COMMON", "MANUAL"}));
    EXPECT_EQ(shortcutSections_, (std::vector<std::string>{"SC_MAIN", "SC_BROKEN"}));
    EXPECT_EQ(items.ShortcutNames(), (std::vector<std::string>{"SC_MAIN"}));

    // Writing again does not repeat the shortcut names.
    ASSERT_TRUE(items.WriteAllItemInfo());
    EXPECT_EQ(items.ShortcutNames(), (std::vector<std::string>{"SC_MAIN"}));
}

TEST_F(ItemsTest, InstalledChecksFollowTheKindOfItem)
{
    // Three kinds of item: UTILITY is known by its record, KEYED by a value under the uninstall
    // key, DRIVER by its installed driver.
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\nKEYED\nDRIVER\n") + kUtility +
                        "[KEYED]\nDISPLAY_NAME=Keyed\nINST_CMD=C:\\pkg\\bin\\inst.exe\n"
                        "UNINST_KEY=KvTool\n"
                        "[DRIVER]\nDISPLAY_NAME=Driver\nINST_CMD=C:\\pkg\\bin\\drvinst.exe\n"
                        "DRIVER_NAME=KV-100\n");
    ASSERT_EQ(items.GetItemCount(), 3);
    EXPECT_FALSE(items.AnyItemInstalled());
    EXPECT_FALSE(items.IsItemInstalled("nobody", nullptr, false));

    SetNumber(kUninstallInfo, "Other", 1);
    EXPECT_FALSE(items.IsItemInstalled("KEYED", nullptr, false));
    SetNumber(kUninstallInfo, "KvTool", 0);  // any value of the name marks the item
    EXPECT_TRUE(items.IsItemInstalled("keyed", nullptr, false));
    ITEM_ENTRY& keyed = *items.GetItem(1);
    // The number 0 is content enough for a removal; the empty text below is not.
    EXPECT_TRUE(items.VerifyUninstallItem(keyed, true));
    SetText(kUninstallInfo, "KvTool", "");
    EXPECT_TRUE(items.IsItemInstalled("KEYED", nullptr, false));
    EXPECT_FALSE(items.VerifyUninstallItem(keyed, true));  // removal needs a value with content
    SetText(kUninstallInfo, "KvTool", "1");
    EXPECT_TRUE(items.VerifyUninstallItem(keyed, true));

    // The third argument set to true also asks for a printer that uses the driver, so an installed
    // driver alone is not enough.
    installedDriver_ = "KV-100";
    EXPECT_TRUE(items.IsItemInstalled("DRIVER", nullptr, false));
    EXPECT_FALSE(items.IsItemInstalled("DRIVER", nullptr, true));  // no printer uses it
    usedDriver_ = "KV-100";
    EXPECT_TRUE(items.IsItemInstalled("DRIVER", nullptr, true));

    // InstallNow 1 marks an item chosen for installation, 2 one that has been installed.
    SetNumber(ItemRecord(kInstalled, "UTILITY"), "InstallNow", 1);
    EXPECT_FALSE(items.IsItemInstalled("UTILITY", nullptr, false));
    SetNumber(ItemRecord(kInstalled, "UTILITY"), "InstallNow", 2);
    EXPECT_TRUE(items.IsItemInstalled("UTILITY", nullptr, false));
}

// An item known only by its record: installed by this run before the
// records are saved, forgotten when a removal run has removed it.
TEST_F(ItemsTest, RecordOnlyItemsCountAsInstalledFromTheirInstallToTheirRemoval)
{
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\n") + kUtility);
    ASSERT_EQ(items.GetItemCount(), 1);
    const std::string installing = ItemRecord(kInstalling, "UTILITY");
    const std::string installed = ItemRecord(kInstalled, "UTILITY");

    // First installation: selected and written, then installed by the
    // installer library; the run's end saves Dest_Dir under the installed key.
    SetNumber(kInstalling, "Setup_Type", 1);
    items.GetItem(0)->Selected = true;
    ASSERT_TRUE(items.WriteAllItemInfo());
    SetText(kInstalled, "Dest_Dir", "C:\\Program Files\\Korvane\\KV Installer");
    EXPECT_FALSE(items.HasRemovableInstall());  // InstallNow = 1: not installed yet
    // Done by hand in place of the installer library. The record under kInstalling is enough for
    // now; nothing is saved under kInstalled but Dest_Dir.
    SetNumber(installing, "InstallNow", 2);
    EXPECT_TRUE(items.IsItemInstalled("UTILITY", nullptr, false));
    EXPECT_TRUE(items.HasRemovableInstall());  // so the end of the run keeps it

    // The run's own mark counts in installs and repairs, not in removals.
    SetNumber(kInstalling, "Setup_Type", 2);
    EXPECT_FALSE(items.IsItemInstalled("UTILITY", nullptr, false));
    SetNumber(kInstalling, "Setup_Type", 4);
    EXPECT_TRUE(items.IsItemInstalled("UTILITY", nullptr, false));

    // A later removal run: the saved record counts until the run removed it.
    ASSERT_EQ(CRegistry::CopyKey(installing.c_str(), installed.c_str(), false, HKEY_LOCAL_MACHINE,
                                 HKEY_LOCAL_MACHINE),
              0u);
    // The installer library marks the item it removed the way it marks an
    // installed one; in a removal run that mark does not count.
    SetNumber(kInstalling, "Setup_Type", 2);
    // Installed is set so that the removal can be seen to clear it.
    items.GetItem(0)->Installed = true;
    EXPECT_TRUE(items.AnyItemInstalled());
    // Removes the item's record from both keys; the values beside the items, such as Dest_Dir,
    // stay.
    ASSERT_TRUE(items.RecordItemRemoved(0));
    EXPECT_FALSE(items.GetItem(0)->Installed);
    EXPECT_EQ(Text(installing, "Item_Name"), "<missing>");
    EXPECT_EQ(Text(installed, "Item_Name"), "<missing>");
    EXPECT_FALSE(items.AnyItemInstalled());
    EXPECT_EQ(Text(kInstalled, "Dest_Dir"), "C:\\Program Files\\Korvane\\KV Installer");
    EXPECT_FALSE(items.RecordItemRemoved(5));
    EXPECT_FALSE(items.DeleteItemRecord(5));
}

TEST_F(ItemsTest, InstallTypeFollowsTheRecordedSetupTypeWord)
{
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\n") + kUtility +
                        "DEFAULT_INST_TYPE=UNCHK\nTYPICAL=GRAYCHK\n");
    ASSERT_EQ(items.GetItemCount(), 1);
    // With true the recorded word is ignored and the default type counts. With false TYPICAL leads
    // to the item's key of that name, GRAYCHK, so 4; MINIMAL has no key and gives 3 again. A
    // position outside the list gives 0.
    EXPECT_EQ(items.GetInstallType(0, false), 3);  // no Install_Type recorded
    SetText(kInstalling, "Install_Type", "TYPICAL");
    EXPECT_EQ(items.GetInstallType(0, true), 3);
    EXPECT_EQ(items.GetInstallType(0, false), 4);
    SetText(kInstalling, "Install_Type", "MINIMAL");
    EXPECT_EQ(items.GetInstallType(0, false), 3);  // falls back to DEFAULT_INST_TYPE
    EXPECT_EQ(items.GetInstallType(7, false), 0);
}

TEST_F(ItemsTest, DeleteAllSelectsTheInstalledItemsAndRunsTheirCommands)
{
    // Has to be there before Load, because loading sets Installed from it.
    SetText(kUninstallInfo, "KvTool", "1");
    CItem& items = Load(std::string("[ITEM_INFO]\nUTILITY\nKEYED\n") + kUtility +
                        "[KEYED]\nDISPLAY_NAME=Keyed\nINST_CMD=C:\\pkg\\bin\\inst.exe\n"
                        "UNINST_KEY=KvTool\n");
    ASSERT_EQ(items.GetItemCount(), 2);
    EXPECT_TRUE(items.GetItem(1)->Installed);
    EXPECT_TRUE(Logged("KEYED is installed"));

    items.SetDeleteAllItems();
    EXPECT_FALSE(items.GetItem(0)->Selected);
    EXPECT_TRUE(items.GetItem(1)->Selected);
    // SetDeleteAllItems has written the selected item's record itself; UTILITY is not selected and
    // gets none.
    EXPECT_EQ(Number(ItemRecord(kInstalling, "KEYED"), "InstallNow"), 1u);
    EXPECT_EQ(Text(ItemRecord(kInstalling, "UTILITY"), "Item_Name"), "<missing>");

    EXPECT_TRUE(items.RegisterUninstall());
    EXPECT_TRUE(items.UnregisterUninstall());
    // Compared once at the end, so the order across the three calls is tested as well: the setup
    // type changes first, then the uninstall section is added and deleted.
    EXPECT_EQ(commands_,
              (std::vector<std::string>{"CT_SET_SETUP_TYPE(UNINST)", "CT_ADDREG(ADD_REG.UNINSTKEY)",
                                        "CT_DELREG(ADD_REG.UNINSTKEY)"}));
    items.ClearSelection();
    EXPECT_FALSE(items.GetItem(1)->Selected);
}

}  // namespace
