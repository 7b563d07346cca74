import { apiClient } from '../api/apiClient';
import type { ApiEnvelope } from '../records';

// The chat endpoints' plain calls: each resolves with the answer and passes
// the HTTP client's error through. The thunks in chatThunks.ts build on them.

/** One entry of the conversation sent for a free-chat answer. */
export interface ChatMessage {
  role: string;
  content: string;
}

/** What one "data: " line of a free-chat answer carries. */
export interface ChatStreamEvent {
  token?: string;
  error?: string;
}

export type IntentAnswer = ApiEnvelope<{ intent?: string }>;

/** The whole body of a free-chat answer, as one text. */
export async function requestChatStream(messages: ChatMessage[]): Promise<string> {
  const answer = await apiClient.post<string>(
    '/chat/stream',
    { messages },
    {
      headers: { Accept: 'text/event-stream', 'Cache-Control': 'no-cache' },
      responseType: 'text',
    },
  );
  return typeof answer.data === 'string' ? answer.data : '';
}

/** Which command the back end reads in a sentence. */
export async function classifyMessage(agent: string, message: string): Promise<IntentAnswer> {
  return (await apiClient.post<IntentAnswer>('/chat/classify', { agent, message })).data;
}

const dataPrefix = 'data: ';

/**
 * Walks the lines of an event-stream text and hands each token to
 * `onChunk` as it is read. A line may end in "\r\n". "[DONE]" ends the walk;
 * an event that carries `error` throws with its text, and a payload that is
 * not JSON throws too (tokens read before stay delivered).
 */
export function readChatStream(text: string, onChunk: (token: string) => void): true {
  for (const rawLine of text.split('\n')) {
    const line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    if (!line.startsWith(dataPrefix)) continue;
    const payload = line.slice(dataPrefix.length);
    if (payload === '[DONE]') break;
    const event = JSON.parse(payload) as ChatStreamEvent | null;
    if (typeof event?.error === 'string' && event.error !== '') throw new Error(event.error);
    if (typeof event?.token === 'string' && event.token !== '') onChunk(event.token);
  }
  return true;
}
