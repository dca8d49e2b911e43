// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors
// A stand-in for the few expat declarations HostSupport's plug-in cache
// uses, for the Windows build of the tests' host (Debian has no expat for
// MinGW). The host never reads a cache file: plug-ins are described afresh.
// The parser accepts any text and reports no elements.
#pragma once

typedef char XML_Char;
typedef unsigned char XML_Bool;
#define XML_TRUE ((XML_Bool)1)
#define XML_FALSE ((XML_Bool)0)

enum XML_Status { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1 };
enum XML_Error { XML_ERROR_NONE = 0 };

typedef struct QelXmlStandInParser* XML_Parser;
typedef void (*XML_StartElementHandler)(void* userData, const XML_Char* name, const XML_Char** atts);
typedef void (*XML_EndElementHandler)(void* userData, const XML_Char* name);
typedef void (*XML_CharacterDataHandler)(void* userData, const XML_Char* s, int len);

#ifdef __cplusplus
extern "C" {
#endif
XML_Parser XML_ParserCreate(const XML_Char* encoding);
void XML_SetElementHandler(XML_Parser parser, XML_StartElementHandler start, XML_EndElementHandler end);
void XML_SetCharacterDataHandler(XML_Parser parser, XML_CharacterDataHandler handler);
void XML_SetUserData(XML_Parser parser, void* userData);
enum XML_Status XML_Parse(XML_Parser parser, const char* s, int len, int isFinal);
enum XML_Error XML_GetErrorCode(XML_Parser parser);
void XML_ParserFree(XML_Parser parser);
#ifdef __cplusplus
}
#endif
