// A face's file read where FreeType asks, rather than mapped: a Japanese face is megabytes,
// and the mapped pages its tables and few glyphs touched (each fault mapping its neighbours
// too) stayed resident, about 2 MB of a 6 MB face; read, the tables FreeType copies cost
// about 50 kB of heap.
#pragma once

#include <fcntl.h>
#include <ft2build.h>
#include <sys/stat.h>
#include <unistd.h>
#include FT_FREETYPE_H

namespace label_faces {

// A count of 0 is a seek, which a positioned read needs nothing for.
inline unsigned long ReadFaceFile(FT_Stream stream, unsigned long offset, unsigned char* buffer,
                                  unsigned long count) {
    if (count == 0) return offset <= stream->size ? 0 : 1;
    const ssize_t got = pread(static_cast<int>(stream->descriptor.value), buffer, count,
                              static_cast<off_t>(offset));
    return got > 0 ? static_cast<unsigned long>(got) : 0;
}

// FreeType touches the stream no more once it is closed: the record goes with the file.
inline void CloseFaceFile(FT_Stream stream) {
    if (stream->descriptor.value >= 0) close(static_cast<int>(stream->descriptor.value));
    delete stream;
}

// The face at index of the file at path, read through positioned reads; nullptr when it
// does not open. FT_Done_Face closes the file.
inline FT_Face OpenFaceByReads(FT_Library library, const char* path, int index) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat about {};
    if (fstat(fd, &about) != 0) {
        close(fd);
        return nullptr;
    }
    FT_Stream stream = new FT_StreamRec{};
    stream->size = static_cast<unsigned long>(about.st_size);
    stream->descriptor.value = fd;
    stream->read = ReadFaceFile;
    stream->close = CloseFaceFile;
    FT_Open_Args args{};
    args.flags = FT_OPEN_STREAM;
    args.stream = stream;
    FT_Face face = nullptr;
    // FreeType closes the stream itself, also when the face does not open.
    if (FT_Open_Face(library, &args, index, &face)) return nullptr;
    return face;
}

}  // namespace label_faces
