/*
 * Frees each libav object through its own free function. Those that take the pointer's address
 * clear only this local copy.
 */
#include "LibavHandles.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace avi {

void CodecContextDeleter::operator()(AVCodecContext* context) const {
    avcodec_free_context(&context);
}

void FrameDeleter::operator()(AVFrame* frame) const {
    av_frame_free(&frame);
}

void PacketDeleter::operator()(AVPacket* packet) const {
    av_packet_free(&packet);
}

void ScalerDeleter::operator()(SwsContext* scaler) const {
    sws_freeContext(scaler);
}

}  // namespace avi
