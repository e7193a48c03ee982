#pragma once

// Which overlay image an operation concerns.
enum class OverlayKind { Logo, Stamp, Signature };
