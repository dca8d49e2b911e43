#include "cli/video_file.h"
