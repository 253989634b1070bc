// String ids of PDLIcon.dll (fixed texts: the handler has no language pack).
#pragma once

#define IDS_PDLICON_CAPTION 100
#define IDS_PDLICON_DISABLED 101
