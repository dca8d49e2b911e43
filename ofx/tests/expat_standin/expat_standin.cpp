// SPDX-License-Identifier: Apache-2.0
// Copyright 2026 The Qel RadialBlur authors

#include "expat.h"

// Implements the parser calls as stubs: creating allocates a small handle that freeing deletes,
// the user data is stored but not read back, handlers are dropped, and parsing reports success
// without calling any of them.
struct QelXmlStandInParser {
    void* user_data = nullptr;
};

extern "C" {

XML_Parser XML_ParserCreate(const XML_Char*) { return new QelXmlStandInParser; }
void XML_SetElementHandler(XML_Parser, XML_StartElementHandler, XML_EndElementHandler) {}
void XML_SetCharacterDataHandler(XML_Parser, XML_CharacterDataHandler) {}
void XML_SetUserData(XML_Parser parser, void* user_data) { parser->user_data = user_data; }
enum XML_Status XML_Parse(XML_Parser, const char*, int, int) { return XML_STATUS_OK; }
enum XML_Error XML_GetErrorCode(XML_Parser) { return XML_ERROR_NONE; }
void XML_ParserFree(XML_Parser parser) { delete parser; }

}
