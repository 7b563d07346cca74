import CloseIcon from '@mui/icons-material/Close';
import PersonIcon from '@mui/icons-material/Person';
import CircularProgress from '@mui/material/CircularProgress';
import IconButton from '@mui/material/IconButton';
import { memo, useCallback, useEffect, useRef, type ChangeEvent, type KeyboardEvent } from 'react';
import { flushSync } from 'react-dom';
import { assistantAvatarImage } from '../../assets/images';
import type { Space } from '../../data/records';
import type { AssistantMessage, AssistantState } from './conversation/conversationTypes';
import {
  useLinkOrganizerAssistant,
  type LinkOrganizerActions,
  type LinkOrganizerOptions,
} from './conversation/useLinkOrganizerAssistant';
import { takesEvent, type UserEvent } from './conversation/userEvents';
import { InlineTextInput } from './InlineTextInput';
import './assistant.css';

export type LinkOrganizerAssistantProps = LinkOrganizerOptions;

/** The three buttons under the message box. */
export const commandButtons = [
  {
    command: '/new',
    label: 'Create New Space',
    description: 'Create a new space for organizing links',
    params: '[space name]',
  },
  {
    command: '/search',
    label: 'Search Spaces',
    description: 'Search through your existing spaces',
    params: '[search terms]',
  },
  { command: '/reset', label: 'Reset Space', description: 'Reset this dialog', params: '' },
] as const;

/** The message box's placeholder in each state. */
export function inputPlaceholder(state: AssistantState): string {
  switch (state) {
    case 'waiting_title':
      return 'Enter your space name...';
    case 'waiting_links':
    case 'ready_to_save':
      return 'Paste new links here...';
    case 'chatting':
      return 'Pick a command to begin...';
    default:
      return 'Type your message...';
  }
}

const quickSaveStates: readonly AssistantState[] = [
  'ready_to_create',
  'ready_to_save',
  'adding_to_existing',
];

/** The quick-save button's label, or none while it is not offered. */
export function quickSaveLabel(conversation: {
  state: AssistantState;
  validatedLinkCount: number;
  autoSaving: boolean;
  hasPickedSpace: boolean;
}): string | undefined {
  const { state, validatedLinkCount, autoSaving, hasPickedSpace } = conversation;
  if (!quickSaveStates.includes(state) || validatedLinkCount === 0 || autoSaving) return undefined;
  return hasPickedSpace ? '🔄 Update Space' : `🚀 Create Space (${validatedLinkCount} links)`;
}

interface MessageRowProps {
  message: AssistantMessage;
  /** The progress line of a running link check is shown under this message. */
  showsProgress: boolean;
  quickSave: string | undefined;
  /** The events the conversation takes now (see `takesEvent`), as a key for memo. */
  taken: string;
  mergeSelection: Space[];
  actions: LinkOrganizerActions;
  focusMessageBox: () => void;
}

const MessageRow = memo(function MessageRow({
  message,
  showsProgress,
  quickSave,
  taken,
  mergeSelection,
  actions,
  focusMessageBox,
}: MessageRowProps) {
  const takes = (event: UserEvent) => taken.split(' ').includes(event);
  const inputDisabled = !takes('input');
  const selectedIds = new Set(mergeSelection.map((space) => space.id));
  const hasButton = message.showButton && message.buttonText;
  const button = hasButton && (
    <div className="create-new-option">
      <button
        type="button"
        className="quick-save-button"
        disabled={inputDisabled}
        onClick={() => void actions.pressMessageButton(message)}
      >
        {message.buttonText}
      </button>
    </div>
  );
  return (
    <div className={`message ${message.type}${message.isStreaming ? ' streaming' : ''}`}>
      <div className="message-avatar">
        {message.type === 'user' ? (
          <PersonIcon aria-hidden />
        ) : (
          <img className="quibbo-avatar" src={assistantAvatarImage} alt="Quibbo" />
        )}
      </div>
      <div className="message-content">
        <div className="message-text">{message.content}</div>

        {showsProgress && (
          <div className="processing-indicator" role="status">
            <CircularProgress size={16} color="inherit" />
            <span>Analyzing and organizing your links...</span>
          </div>
        )}

        {message.validatedLinks && message.validatedLinks.length > 0 && (
          <div className="validated-links">
            {message.validatedLinks.map((link, index) => (
              <div className="validated-link" key={`${link.url}-${index}`}>
                <span className="link-status" aria-hidden>
                  ✅
                </span>
                <span className="link-title">{link.title}</span>
                <span className="link-url">{link.url}</span>
              </div>
            ))}
            {quickSave && (
              <button
                type="button"
                className="quick-save-button"
                disabled={!takes('quick_save')}
                onClick={() => void actions.quickSave()}
              >
                {quickSave}
              </button>
            )}
          </div>
        )}

        {message.suggestedSpaces && (
          <div className="suggested-spaces">
            <div className="suggestion-header">
              <span>{' 🕒 '}</span>
              <span>{' Pick a space or create new: '}</span>
            </div>
            {message.suggestedSpaces.map((space) => (
              <button
                type="button"
                className="suggested-space"
                key={space.id}
                disabled={!takes('pick')}
                onClick={() => void actions.pickSuggestedSpace(space)}
              >
                <span className="space-info">
                  <span className="space-name">{space.title}</span>
                </span>
                <span className="select-arrow" aria-hidden>
                  →
                </span>
              </button>
            ))}
            {button}
          </div>
        )}

        {message.availableSpaces && (
          <div className="available-spaces">
            <div className="available-spaces-header suggestion-header">
              <span>🔗 Select spaces to merge (click to select/deselect):</span>
              {mergeSelection.length > 0 && (
                <span className="selected-count">{mergeSelection.length} selected</span>
              )}
            </div>
            {message.availableSpaces.map((space) => {
              const selected = selectedIds.has(space.id);
              return (
                <button
                  type="button"
                  className={`suggested-space${selected ? ' selected' : ''}`}
                  key={space.id}
                  aria-pressed={selected}
                  disabled={!takes('toggle')}
                  onClick={() => actions.toggleMergeSpace(space)}
                >
                  <span className="space-info">
                    <span className="space-name">
                      {selected ? `✓ ${space.title}` : space.title}
                    </span>
                  </span>
                  <span className="select-arrow" aria-hidden>
                    {selected ? '✓' : '→'}
                  </span>
                </button>
              );
            })}
            {mergeSelection.length >= 2 && (
              <div className="create-new-option">
                <button
                  type="button"
                  className="create-new-btn"
                  disabled={inputDisabled}
                  onClick={() => {
                    flushSync(() => actions.setDraft('confirm merge'));
                    focusMessageBox();
                  }}
                >
                  🔗 Confirm Merge ({mergeSelection.length} spaces)
                </button>
              </div>
            )}
          </div>
        )}

        {!message.suggestedSpaces && button}

        {message.showTextInput && (
          <InlineTextInput
            label={message.textInputLabel}
            placeholder={message.textInputPlaceholder}
            disabled={inputDisabled}
            onSubmit={(text) =>
              void actions.submitInput(
                message.textInputCommand ? `${message.textInputCommand} ${text}` : text,
              )
            }
          />
        )}
      </div>
    </div>
  );
});

/**
 * The chat panel of the link-organizer assistant: the conversation, and the
 * message box with its command buttons.
 */
export default function LinkOrganizerAssistant(props: LinkOrganizerAssistantProps) {
  const conversation = useLinkOrganizerAssistant(props);
  const {
    messages,
    draft,
    state,
    processing,
    streaming,
    autoSaving,
    validatedLinks,
    pickedSpace,
    mergeSelection,
    inputRef,
    actions,
  } = conversation;
  const listRef = useRef<HTMLDivElement | null>(null);

  // To the very end, bottom padding included, so that the newest message
  // stands clear of the input area over the list's lower edge.
  useEffect(() => {
    const list = listRef.current;
    list?.scrollTo?.({ top: list.scrollHeight, behavior: 'smooth' });
  }, [messages]);

  const gate = { state, processing, streaming };
  const takes = (event: UserEvent) => takesEvent(gate, event);
  const inputDisabled = !takes('input');
  const taken = (['input', 'offer', 'pick', 'toggle', 'quick_save', 'reset'] as const)
    .filter(takes)
    .join(' ');
  const quickSave = quickSaveLabel({
    state,
    validatedLinkCount: validatedLinks.length,
    autoSaving,
    hasPickedSpace: pickedSpace !== undefined,
  });
  const progressAt = processing ? messages.findLastIndex((message) => message.processingLinks) : -1;
  const inputHidden = messages.at(-1)?.showTextInput === true;

  const onDraftChange = (event: ChangeEvent<HTMLTextAreaElement>) => {
    const box = event.target;
    actions.setDraft(box.value);
    box.style.height = 'auto';
    box.style.height = `${box.scrollHeight}px`;
  };

  const onDraftKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && !event.shiftKey && !event.ctrlKey && !event.metaKey) {
      event.preventDefault();
      void actions.submitInput();
    }
  };

  const focusMessageBox = useCallback(() => {
    const box = inputRef.current;
    if (!box) return;
    box.focus();
    box.setSelectionRange(box.value.length, box.value.length);
  }, [inputRef]);

  const pressCommand = (command: string) => {
    if (command === '/reset') {
      void actions.submitInput(command);
      return;
    }
    // The box shows the text at once, so that the caret can go after it.
    flushSync(() => actions.setDraft(`${command} `));
    focusMessageBox();
  };

  return (
    <div className="chatbot-container">
      <div className="chat-header">
        <div className="header-content">
          <img className="header-avatar" src={assistantAvatarImage} alt="Quibbo" />
          <h2>👋 I&apos;m Quibbo, your friendly link organizer!</h2>
          <IconButton className="close-button" aria-label="close" onClick={actions.close}>
            <CloseIcon />
          </IconButton>
        </div>
      </div>

      <div
        className="chat-messages"
        role="log"
        aria-label="Conversation"
        tabIndex={0}
        ref={listRef}
      >
        {messages.map((message, index) => (
          <MessageRow
            key={message.id}
            message={message}
            showsProgress={index === progressAt}
            quickSave={quickSave}
            taken={taken}
            mergeSelection={mergeSelection}
            actions={actions}
            focusMessageBox={focusMessageBox}
          />
        ))}
      </div>

      {!inputHidden && (
        <div className="chat-input">
          <div className="textarea-wrapper">
            <textarea
              ref={inputRef}
              value={draft}
              rows={1}
              aria-label="Message"
              placeholder={inputPlaceholder(state)}
              disabled={inputDisabled}
              onChange={onDraftChange}
              onKeyDown={onDraftKeyDown}
            />
            <div className="command-buttons-container">
              {commandButtons.map(({ command, description, params }) => (
                <button
                  type="button"
                  key={command}
                  className="command-button"
                  data-tooltip={`${command} ${params}\n${description}`}
                  disabled={command === '/reset' ? !takes('reset') : inputDisabled}
                  onClick={() => pressCommand(command)}
                >
                  {command}
                </button>
              ))}
            </div>
            <div className="input-controls">
              <button
                type="button"
                className="send-button"
                title="Send message"
                disabled={inputDisabled || !draft.trim()}
                onClick={() => void actions.submitInput()}
              >
                ➤
              </button>
            </div>
          </div>
        </div>
      )}
    </div>
  );
}
