// A fresh machine root for every test, so each one starts from an empty
// registry store and an empty drive C:.
#pragma once

#include "machine/testing/temp_root.h"
#include "registry/registry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

class MachineRootTest : public ::testing::Test {
protected:
    // Whether a key exists.
    static bool KeyExists(HKEY root, const char* path)
    {
        MKEY key = nullptr;
        if (MachineRegOpenKey(root, path, &key) != 0)
            return false;
        MachineRegCloseKey(key);
        return true;
    }

    static std::string Text(HKEY root, const char* path, const char* name)
    {
        char buffer[4096] = {};
        EXPECT_EQ(CRegistry::GetValue(path, name, buffer, root, sizeof buffer), 0u)
            << path << " " << name;
        return buffer;
    }

    static uint32_t Number(HKEY root, const char* path, const char* name)
    {
        uint32_t number = 0;
        EXPECT_EQ(CRegistry::GetValue(path, name, &number, root, 0), 0u) << path << " " << name;
        return number;
    }

    TempRoot root_;
};
