/* Stands in for avutil with the first entry of its list only. */
void av_log(void* avcl, int level, const char* fmt, ...) {
    (void)avcl;
    (void)level;
    (void)fmt;
}
int fake_avutil_marker = 1;
