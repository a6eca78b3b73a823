// Numbers of the process's resources, shared by the C++ code that loads them
// and by the resource script that defines them (so: plain macros, no C++).
//
// The console and its tools only see the window, not these numbers, but the
// class registration and the menu handling must agree with the .rc file.
#ifndef TOLV_RESOURCES_RESOURCE_IDS_H
#define TOLV_RESOURCES_RESOURCE_IDS_H

// Icon groups: the window class's large icon and its small icon.
#define IDI_TOLVGWCOMMS 107
#define IDI_SMALL 108

// The main window's class menu: "&File" with the two items below.
#define IDC_TOLVGWCOMMS 109
#define IDM_CLEARLOG 32771
#define IDM_EXIT 105

// The application manifest: the number the loader looks for in an .exe.
#define IDR_MANIFEST 1

#endif  // TOLV_RESOURCES_RESOURCE_IDS_H
