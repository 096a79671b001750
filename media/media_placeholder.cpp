// Keeps the media library non-empty until its first module lands.
