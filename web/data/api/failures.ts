import type { SerializedError } from '@reduxjs/toolkit';

/** The text that a failed request's answer body carries in `field`, if any. */
export function answerText(error: unknown, field: 'error' | 'message'): string | undefined {
  const data = (error as { response?: { data?: unknown } } | null)?.response?.data;
  if (!data || typeof data !== 'object') return undefined;
  const text = (data as Record<string, unknown>)[field];
  return typeof text === 'string' && text !== '' ? text : undefined;
}

/**
 * The rejection text of a thunk that rejects with a text: the back end's own
 * text from the error answer's `field`, else the fixed "Failed to …" text.
 */
export function rejectionText(
  error: unknown,
  fallback: string,
  field: 'error' | 'message' = 'error',
): string {
  return answerText(error, field) ?? fallback;
}

/**
 * What a slice keeps in `error` for a rejected thunk: the text the thunk
 * rejected with, else the serialized error's message, else the slice's own
 * fixed text for the operation.
 */
export function failureText(
  action: { payload?: unknown; error?: SerializedError },
  fallback: string,
): string {
  if (typeof action.payload === 'string' && action.payload !== '') return action.payload;
  const message = action.error?.message;
  return message && message !== 'Rejected' ? message : fallback;
}
