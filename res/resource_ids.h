/* Shared by the .rc and the C++: windres preprocesses this file, so plain defines only. */
#ifndef FENU_RESOURCE_IDS_H
#define FENU_RESOURCE_IDS_H

#define IDI_APP_LARGE 101
#define IDD_MAIN 104
#define IDI_APP_SMALL 108

#define IDC_DEVICE_LIST 1002
#define IDC_INSTRUMENT_LIST 1003
#define IDC_VOLUME_SLIDER 1005

#define IDM_CLOSE 0x8001
#define IDM_VOLUME_UP 0x8002
#define IDM_VOLUME_DOWN 0x8003

#endif
