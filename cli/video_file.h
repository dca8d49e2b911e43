// Video files through the ffmpeg and ffprobe programs.
#pragma once
