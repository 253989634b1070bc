// Resource ids of the tray program PDLMgr.
#pragma once

#define IDI_PDLMGR_XP 50
#define IDI_PDLMGR_CLASSIC 51

#define IDS_PDLMGR_LOAD_STATUS 2048
#define IDS_PDLMGR_OPEN 2112
#define IDS_PDLMGR_UNLOAD 2113
#define IDS_PDLMGR_ALREADY_ACTIVE 2114
